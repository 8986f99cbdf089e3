// The after-purchase trigger of the real postilla when commits and clocks do not line up: a sale
// whose transaction is still open while a run looks, a postilla clock ahead of the time stamps
// the ERP writes, a clock set back an hour. Every sale is messaged once, and the mark never
// moves back. (The embedded database's server clock is postilla's own, set by libfaketime.)
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "tests/support/business_db.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {
namespace {

class PurchaseClocks : public ::testing::Test {
 protected:
  PurchaseClocks() {
    FInstall.AddBusinessDb("firma1");
    RunSql(FInstall.DbPath("firma1"),
           "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) VALUES "
           "(1, 'Teşekkürler {{MusteriAdi}}', 0, 0);"
           "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
           "(1, 'Şükrü', 'Güneş', '05321234567');"
           "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, "
           "gecikmis_odeme) VALUES ('2026-12-15 09:00:00.000', '2026-12-15', '2026-12-15', "
           "'2026-12-15');");
  }

  // A sale of customer 1 recorded at the ERP's time AAt.
  static std::string SaleSql(int AId, const std::string& AAt) {
    return "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
           "lToplamMiktar) VALUES (" + std::to_string(AId) + ", 1, '2026-12-15 " + AAt +
           ".000', 100, 1);";
  }
  void Sale(int AId, const std::string& AAt) { RunSql(FInstall.DbPath("firma1"), SaleSql(AId, AAt)); }
  void Run(const std::string& AAt) {
    const ProgramResult run = FInstall.Run("2026-12-15 " + AAt);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    // The trigger run's line is empty (no gateway is set up: the rows wait in the queue).
    EXPECT_EQ(FInstall.LogText().rfind("\r\n", 0), 0u) << AAt << ": " << FInstall.LogText();
  }
  std::string Scalar(const std::string& ASql) {
    return SqliteScalar(FInstall.DataFolder(), "firma1", ASql);
  }
  // Purchase ids messaged, each as often as queued: "11 12".
  std::string Messaged() {
    return Scalar("SELECT COALESCE(group_concat(AlisVerisId, ' '), '') AS ids FROM (SELECT "
                  "AlisVerisId FROM tbQZNAlisverisGonderilen ORDER BY AlisVerisId)") +
           "|" + Scalar("SELECT COUNT(*) AS n FROM tbQZNListe");
  }
  std::string Mark() { return Scalar("SELECT alisveris_sonrasi FROM tbQZNSonKontrol").substr(11, 5); }

  PostillaInstall FInstall;
};

// The ERP stamps a sale 09:59:59 and commits it only after the 10:00 run has moved its mark
// past that stamp: the next run still finds it, and only once. (With an ERP transaction held
// open across a run, the embedded engine makes the run's first write, its lease, wait for the
// commit, so the run itself may see the sale; either way it is messaged exactly once.) A run
// with no sale to message leaves the mark where it was: the next one looks from there.
TEST_F(PurchaseClocks, ASaleCommittedAfterARunPassedItsStampIsMessagedByTheNextRun) {
  Run("09:30:00");
  Run("09:40:00");
  EXPECT_EQ(Mark(), "09:30");
  Sale(10, "09:45:00");
  Run("10:00:00");
  EXPECT_EQ(Mark(), "10:00");
  Sale(11, "09:59:59");
  EXPECT_EQ(Messaged(), "10|1");
  Run("10:01:00");
  EXPECT_EQ(Messaged(), "10 11|2");
  Run("10:02:00");
  EXPECT_EQ(Messaged(), "10 11|2");

  Sale(13, "10:02:30");
  sqlite3* erp = nullptr;
  ASSERT_EQ(sqlite3_open(FInstall.DbPath("firma1").c_str(), &erp), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(erp, ("BEGIN IMMEDIATE;" + SaleSql(12, "10:02:59")).c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ProgramResult during;
  std::thread run([&] { during = FInstall.Run("2026-12-15 10:03:00"); });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(sqlite3_exec(erp, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  run.join();
  sqlite3_close(erp);
  ASSERT_EQ(during.ExitCode, 0);
  EXPECT_EQ(Mark(), "10:03");
  Run("10:04:00");
  EXPECT_EQ(Messaged(), "10 11 12 13|4");
}

// postilla's clock runs 10 minutes ahead of the time stamps the ERP writes: the sale the ERP
// stamps 10:05, after the run whose clock said 10:10, is still found.
TEST_F(PurchaseClocks, AClockTenMinutesAheadLosesNoSale) {
  Sale(11, "09:58:00");
  Run("10:10:00");  // the ERP's 10:00
  EXPECT_EQ(Messaged(), "11|1");
  EXPECT_EQ(Mark(), "10:10");
  Sale(12, "10:05:00");
  Run("10:16:00");  // the ERP's 10:06
  EXPECT_EQ(Messaged(), "11 12|2");
  Run("10:20:00");
  EXPECT_EQ(Messaged(), "11 12|2");
}

// The clock jumps back an hour between runs: sales stamped by the clock as it now stands are
// found, none twice, and the mark stays at its furthest point until the clock passes it.
TEST_F(PurchaseClocks, AClockSetBackAnHourLosesNothingAndTheMarkNeverMovesBack) {
  Sale(11, "10:30:00");
  Run("11:00:00");
  EXPECT_EQ(Messaged(), "11|1");
  EXPECT_EQ(Mark(), "11:00");
  Sale(12, "10:05:00");
  Run("10:06:00");
  EXPECT_EQ(Messaged(), "11 12|2");
  EXPECT_EQ(Mark(), "11:00");
  Sale(13, "10:20:00");
  Run("10:30:00");
  EXPECT_EQ(Messaged(), "11 12 13|3");
  EXPECT_EQ(Mark(), "11:00");
  Sale(14, "11:02:00");
  Run("11:05:00");
  EXPECT_EQ(Messaged(), "11 12 13 14|4");
  EXPECT_EQ(Mark(), "11:05");
}

}  // namespace
}  // namespace nvq::test
