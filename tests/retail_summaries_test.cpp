// The store-summary trigger through a whole trigger run (when summaries are due, what they
// say, the slot that is queued once, failures) and through the real program under faketime.
#include <gtest/gtest.h>

#include <cstdio>

#include "db/sqlite_connection.h"
#include "dispatcher/sms_check.h"
#include "tests/support/business_db.h"
#include "tests/support/business_fixture.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/sabotage_case.h"

namespace nvq::test {
namespace {

// Stores A01, B02 and D04 are of a known type, C03 is not. Today (15 December) A01 sold 3 and
// took 1 back, B02 sold 2.5 (rounds to 2) and has a sale with neither amount nor quantity,
// D04 only took 3 back; rows of other days or other movements do not count.
constexpr const char* kErp =
    "INSERT INTO tbDepoTipi (sDepoTipi, sAciklama) VALUES ('MGZ', 'Mağaza'), ('MGZ', 'Mağaza');"
    "INSERT INTO tbDepo (sDepo, sAciklama, sDepoTipi) VALUES ('A01', 'Kadıköy', 'MGZ'), "
    "('B02', 'Moda', 'MGZ'), ('C03', 'Depo', 'YOK'), ('D04', 'Bostancı', 'MGZ');"
    "INSERT INTO tbAlisVeris (sMagaza, nGirisCikis, dteFaturaTarihi, lToplamMiktar, lNetTutar) "
    "VALUES ('A01', 3, '2026-12-15 00:00:00.000', 2, 1000),"
    "('A01', 3, '2026-12-15 16:45:00.000', 1, 234.5),"
    "('A01', 4, '2026-12-15 00:00:00.000', 1, -100),"
    "('A01', 3, '2026-12-14 00:00:00.000', 50, 5000),"
    "('A01', 1, '2026-12-15 00:00:00.000', 7, 700),"
    "('B02', 3, '2026-12-15 00:00:00.000', 0.5, 10),"
    "('B02', 3, '2026-12-15 00:00:00.000', 2, 20),"
    "('B02', 3, '2026-12-15 00:00:00.000', NULL, NULL),"
    "('C03', 3, '2026-12-15 00:00:00.000', 9, 900),"
    "('D04', 4, '2026-12-15 00:00:00.000', 3, -300);";

// User 1 writes A01 in lower case with a trailing blank and has a store of unknown type and
// one without sales; user 2 shares A01; user 3 has no stores, user 4 only stores that sold
// nothing today.
constexpr const char* kUsers =
    "INSERT INTO tbQZNYetkiliKullanici (id, cep_telefonu) VALUES (1, ' 0532 111 22 33 '), "
    "(2, '05321112234'), (3, '05321112235'), (4, '05321112236');"
    "INSERT INTO tbQZNYetkiliKullaniciDepo (yetkili_kullanici_id, depo_kodu) VALUES "
    "(1, 'a01 '), (1, 'B02'), (1, 'C03'), (1, 'E05'), (2, 'A01'), (2, 'D04'), (4, 'C03'), "
    "(4, 'E05');";

// hourly mode, net quantities
constexpr const char* kHourly = "1, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL";

const std::vector<std::string> kNetSummaries = {
    " 0532 111 22 33 |Depo: a01 ; Ciro: 1.134,50TL; Net: 2, Depo: B02; Ciro: 30,00TL; Net: 2",
    "05321112234|Depo: A01; Ciro: 1.134,50TL; Net: 2, Depo: D04; Ciro: -300,00TL; Net: -3"};

class RetailSummaries : public BusinessFixture {
 protected:
  RetailSummaries() {
    FInstall.AddBusinessDb("firma1");
    Sql("firma1", std::string(kErp) + kUsers +
                      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, "
                      "taksit_hatirlatma, gecikmis_odeme) VALUES ('2026-12-15 09:00:00.000', "
                      "'2026-12-15', '2026-12-15', '2026-12-15');");
    Settings(kHourly);
  }

  // The settings row: aktif, net_satis_gonder, gonderme_tipi, then switch and time of 1 to 3.
  void Settings(const std::string& AValues) {
    Sql("firma1", "DELETE FROM tbQZNPerakende; INSERT INTO tbQZNPerakende (aktif, net_satis_gonder, "
                  "gonderme_tipi, saat1_aktif, saat1_saat, saat2_aktif, saat2_saat, saat3_aktif, "
                  "saat3_saat) VALUES (" + AValues + ");");
  }
  void Clear() {
    Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNIsaretler; "
                  "DELETE FROM tbQZNPerakendeGonderilen;");
  }
  // "user:slot" of every recorded slot, in order.
  std::vector<std::string> Slots() {
    std::vector<std::string> slots;
    for (db::ResultSet r = Query("firma1", "SELECT * FROM tbQZNPerakendeGonderilen ORDER BY "
                                           "yetkili_kullanici_id, dilim");
         !r.Eof(); r.Next())
      slots.push_back(r.AsString("yetkili_kullanici_id") + ":" + r.AsString("dilim").substr(0, 16));
    return slots;
  }
  std::string RunAt(int AHour, int AMinute, int ASecond = 0) {
    FLocalClock.Set(DateTime::FromParts(2026, 12, 15, AHour, AMinute, ASecond));
    return TSMSCheck(Environment()).Execute();
  }
  // "gsm|mesaj" of every queued row in id order.
  std::vector<std::string> Queue() {
    std::vector<std::string> rows;
    for (db::ResultSet r = Query("firma1", "SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      rows.push_back(r.AsString("gsm") + "|" + r.AsString("mesaj"));
    return rows;
  }
};

TEST_F(RetailSummaries, SummariseTodaysFiguresOfEachUsersSellingStores) {
  EXPECT_EQ(RunAt(14, 0, 59), "");
  EXPECT_EQ(Queue(), kNetSummaries);
  // Group 3, sent at once, one SMS, valid for 24 hours from the run.
  EXPECT_EQ(FirstQueuedFrame("firma1"), "3|1|1|2026-12-15 14:00:59.000|2026-12-16 14:00:59.000");

  // Without net quantities, sales and returns are shown apiece.
  Clear();
  Settings("1, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL");
  EXPECT_EQ(RunAt(14, 0), "");
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         " 0532 111 22 33 |Depo: a01 ; Ciro: 1.134,50TL; Satış: 3; İade: 1, "
                         "Depo: B02; Ciro: 30,00TL; Satış: 2; İade: 0",
                         "05321112234|Depo: A01; Ciro: 1.134,50TL; Satış: 3; İade: 1, "
                         "Depo: D04; Ciro: -300,00TL; Satış: 0; İade: 3"}));
}

TEST_F(RetailSummaries, QuantitiesWithFractionsRoundHalfToEven) {
  struct Case {
    const char* quantities;  // two sales of B02 today
    const char* net;
  };
  for (const Case c : {Case{"0.5, 2", "2"}, Case{"1.5, 2", "4"}, Case{"0.25, 0.2", "0"},
                       Case{"0.3, 0.3", "1"}}) {
    Clear();
    Sql("firma1", "DELETE FROM tbAlisVeris WHERE sMagaza = 'B02';"
                  "INSERT INTO tbAlisVeris (sMagaza, nGirisCikis, dteFaturaTarihi, lToplamMiktar, "
                  "lNetTutar) SELECT 'B02', 3, '2026-12-15 00:00:00.000', value, 1 FROM "
                  "json_each('[" + std::string(c.quantities) + "]');");
    EXPECT_EQ(RunAt(14, 0), "");
    EXPECT_NE(Queue().at(0).find("Depo: B02; Ciro: 2,00TL; Net: " + std::string(c.net)),
              std::string::npos) << c.quantities << ": " << Queue().at(0);
  }
}

TEST_F(RetailSummaries, DueAtTheTopOfTheHourOrAtTheFirstMatchingSetTime) {
  struct Case {
    const char* settings;
    int hour, minute, second;
    size_t queued;
  };
  const Case cases[] = {
      {kHourly, 14, 0, 0, 2},
      {kHourly, 14, 0, 59, 2},
      {kHourly, 14, 1, 0, 0},
      {kHourly, 0, 0, 30, 2},
      {"1, 1, NULL, 1, '1899-12-30 09:30:00.000', NULL, NULL, NULL, NULL", 14, 0, 0, 2},  // NULL type: hourly
      // Two switched-on times at the same minute give one set.
      {"1, 1, 1, 1, '1899-12-30 09:30:00.000', 1, '2020-01-01 09:30:45.000', NULL, NULL", 9, 30, 59, 2},
      {"1, 1, 1, 0, '1899-12-30 09:30:00.000', NULL, '1899-12-30 09:30:00.000', NULL, NULL", 9, 30, 0, 0},
      {"1, 1, 1, 1, '1899-12-30 09:30:00.000', 2, '1899-12-30 17:45:00.000', 1, '1899-12-30 17:45:00.000'", 17, 45, 0, 2},
      {"1, 1, 1, 1, '1899-12-30 09:30:00.000', 2, '1899-12-30 17:45:00.000', NULL, NULL", 17, 45, 0, 0},
      {"1, 1, 1, 1, '1899-12-30 09:30:00.000', NULL, NULL, NULL, NULL", 9, 31, 0, 0},
      {"1, 1, 1, 1, '1899-12-30 09:30:00.000', NULL, NULL, NULL, NULL", 14, 0, 0, 0},
      {"0, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL", 14, 0, 0, 0},
      {"2, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL", 14, 0, 0, 0},
      {"NULL, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL", 14, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Clear();
    Settings(c.settings);
    EXPECT_EQ(RunAt(c.hour, c.minute, c.second), "") << c.settings;
    EXPECT_EQ(Queue().size(), c.queued) << c.settings << " at " << c.hour << ":" << c.minute;
  }
  Clear();
  Sql("firma1", "DELETE FROM tbQZNPerakende;");
  EXPECT_EQ(RunAt(14, 0), "");
  EXPECT_TRUE(Queue().empty());
}

// Each slot goes out once, however many runs fall into its minute; the next slot is new.
TEST_F(RetailSummaries, ASlotIsQueuedOnce) {
  struct Case {
    const char* settings;
    int hour, minute;  // the first slot
    int nextHour;      // a later slot, at minute 0
  };
  for (const Case c : {Case{kHourly, 14, 0, 15},
                       Case{"1, 1, 1, 1, '1899-12-30 09:30:00.000', 1, '1899-12-30 18:00:00.000', "
                            "NULL, NULL", 9, 30, 18}}) {
    SCOPED_TRACE(c.settings);
    Clear();
    Settings(c.settings);
    EXPECT_EQ(RunAt(c.hour, c.minute, 5), "");
    EXPECT_EQ(RunAt(c.hour, c.minute, 50), "");
    EXPECT_EQ(Queue(), kNetSummaries);
    EXPECT_EQ(RunAt(c.nextHour, 0, 10), "");
    EXPECT_EQ(Queue().size(), 4u);
    // The same time of day on the next day is a slot of its own (the stores sold nothing on
    // the 16th, so nothing is queued or recorded).
    FLocalClock.Set(DateTime::FromParts(2026, 12, 16, c.nextHour, 0, 10));
    EXPECT_EQ(TSMSCheck(Environment()).Execute(), "");
    EXPECT_EQ(Queue().size(), 4u);
    char first[32], next[32];
    std::snprintf(first, sizeof first, "2026-12-15 %02d:%02d", c.hour, c.minute);
    std::snprintf(next, sizeof next, "2026-12-15 %02d:00", c.nextHour);
    EXPECT_EQ(Slots(), (std::vector<std::string>{std::string("1:") + first, std::string("1:") + next,
                                                 std::string("2:") + first, std::string("2:") + next}));
  }
}

// Slots compare in order: with the clock set back an hour, the 11:00 slot that went out before
// 12:00 does not go out again. A slot an earlier version marked for everyone counts as queued.
TEST_F(RetailSummaries, ASlotAtOrBeforeTheLastQueuedIsNeverQueuedAgain) {
  for (const int hour : {11, 12, 11}) EXPECT_EQ(RunAt(hour, 0, 5), "") << hour;
  EXPECT_EQ(Queue().size(), 4u);
  EXPECT_EQ(Slots(), (std::vector<std::string>{"1:2026-12-15 11:00", "1:2026-12-15 12:00",
                                               "2:2026-12-15 11:00", "2:2026-12-15 12:00"}));
  Clear();
  Sql("firma1", "INSERT INTO tbQZNIsaretler (isaret, deger) VALUES ('perakende_dilim', "
                "'2026-12-15 14:00:00.000');");
  EXPECT_EQ(RunAt(14, 0, 5), "");
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(RunAt(15, 0, 5), "");
  EXPECT_EQ(Queue().size(), 2u);
}

// Each summary is its own unit: the one the queue refuses is named and costs only that user
// the slot (a later run in the same minute queues it, once); the others go out at once.
TEST_F(RetailSummaries, ARefusedSummaryCostsOnlyItsOwnUser) {
  Sql("firma1", "INSERT INTO tbQZNYetkiliKullanici (id, cep_telefonu) VALUES (5, '05321112237');"
                "INSERT INTO tbQZNYetkiliKullaniciDepo (yetkili_kullanici_id, depo_kodu) VALUES "
                "(5, 'B02');"
                "CREATE TRIGGER reddet BEFORE INSERT ON tbQZNListe WHEN NEW.gsm = '05321112234' "
                "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;");
  const std::string third = "05321112237|Depo: B02; Ciro: 30,00TL; Net: 2";
  const std::string result = RunAt(14, 0, 5);
  EXPECT_NE(result.find("Perakende özeti (yetkili 2): "), std::string::npos) << result;
  EXPECT_NE(result.find("reddedildi"), std::string::npos) << result;
  EXPECT_EQ(Queue(), (std::vector<std::string>{kNetSummaries[0], third}));
  EXPECT_EQ(Slots(), (std::vector<std::string>{"1:2026-12-15 14:00", "5:2026-12-15 14:00"}));
  Sql("firma1", "DROP TRIGGER reddet;");
  EXPECT_EQ(RunAt(14, 0, 30), "");
  EXPECT_EQ(RunAt(14, 0, 45), "");
  EXPECT_EQ(Queue(), (std::vector<std::string>{kNetSummaries[0], third, kNetSummaries[1]}));
}

// A database another program holds locked is given up after one wait, with one entry in what
// the run tells; the next database is served and a later run in the same minute queues the set.
TEST_F(RetailSummaries, ALockedDatabaseIsGivenUpAfterOneWait) {
  FInstall.AddBusinessDb("firma2");
  Sql("firma2", std::string(kErp) + kUsers +
                    "INSERT INTO tbQZNPerakende (aktif, net_satis_gonder, gonderme_tipi) VALUES (1, 1, 0);");
  auto holder = Open("firma1");
  holder->BeginTransaction();
  FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 14, 0, 5));
  const TRunEnvironment environment = Environment();
  std::string result = TSMSCheck(environment).Execute();
  for (const std::string& line : environment.Coordination->Lines()) result += "\n" + line;
  holder->Rollback();
  EXPECT_NE(result.find("locked"), std::string::npos) << result;
  EXPECT_EQ(result.find("locked"), result.rfind("locked")) << result;
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Query("firma2", "SELECT COUNT(*) AS n FROM tbQZNListe").AsInteger("n"), 2);
  EXPECT_EQ(RunAt(14, 0, 30), "");
  EXPECT_EQ(Queue(), kNetSummaries);
}

class RetailSummaryErrors : public RetailSummaries, public ::testing::WithParamInterface<SabotageCase> {};

// Missing settings, user or store columns, an SQL error: the call ends with the error in the
// result and queues nothing, the slot stays open, and the run goes on with the next trigger
// and the next database.
TEST_P(RetailSummaryErrors, EndTheCallAndQueueNothing) {
  const SabotageCase& c = GetParam();
  FInstall.AddBusinessDb("firma2");
  Sql("firma2", std::string(kErp) + kUsers +
                    "INSERT INTO tbQZNPerakende (aktif, net_satis_gonder, gonderme_tipi) VALUES (1, 1, 0);");
  Sql("firma1", c.sabotage);
  const std::string result = RunAt(14, 0);
  EXPECT_NE(result.find(c.expectedText), std::string::npos) << result;
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(Slots().empty());
  EXPECT_EQ(Query("firma1", "SELECT * FROM tbQZNSonKontrol").AsString("alisveris_sonrasi"),
            "2026-12-15 10:00:00.000");
  EXPECT_EQ(Query("firma2", "SELECT COUNT(*) AS n FROM tbQZNListe").AsInteger("n"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sabotage, RetailSummaryErrors,
    ::testing::Values(
        SabotageCase{"settings_column", "ALTER TABLE tbQZNPerakende DROP COLUMN gonderme_tipi;", "gonderme_tipi"},
        SabotageCase{"set_time_column",
                  "UPDATE tbQZNPerakende SET gonderme_tipi = 1, saat2_aktif = 1;"
                  "ALTER TABLE tbQZNPerakende DROP COLUMN saat2_saat;", "saat2_saat"},
        SabotageCase{"user_column", "ALTER TABLE tbQZNYetkiliKullanici RENAME COLUMN cep_telefonu TO gsm;",
                  "cep_telefonu"},
        SabotageCase{"store_column", "ALTER TABLE tbQZNYetkiliKullaniciDepo RENAME COLUMN depo_kodu TO kod;",
                  "depo_kodu"},
        SabotageCase{"erp_table", "DROP TABLE tbDepoTipi;", "tbDepoTipi"}),
    SabotageName);

// The real program under faketime, once per mode, twice within the matching minute: one set,
// written with the Turkish separators of the locale.
TEST(RetailSummariesProgram, EachModeQueuesOneSetPerMatchingMinute) {
  struct Case {
    const char* settings;
    const char* fakeTime;
  };
  for (const Case c : {Case{"1, 1, 0", "2026-12-15 14:00:05"},
                       Case{"1, 1, 1", "2026-12-15 09:30:05"}}) {
    SCOPED_TRACE(c.settings);
    PostillaInstall install;
    GatewaySimProcess sim;
    install.UseGateway(sim.HostPort());
    install.AddBusinessDb("firma1");
    RunSql(install.DbPath("firma1"),
           std::string(kErp) + kUsers +
               "INSERT INTO tbQZNPerakende (aktif, net_satis_gonder, gonderme_tipi, saat1_aktif, "
               "saat1_saat) VALUES (" + c.settings + ", 1, '1899-12-30 09:30:00.000');");
    for (int run = 1; run <= 2; ++run) {
      const ProgramResult result =
          RunProgram({install.ProgramFolder() + "/postilla"},
                     WithFakeClock(c.fakeTime, {{"NVQ_LOG_DIR", install.LogFolder()}, {"LC_ALL", "tr_TR.UTF-8"}}));
      EXPECT_EQ(result.ExitCode, 0);
      EXPECT_EQ(install.LogText(), "\r\n");
    }
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(db::SqliteSettings(install.DataFolder(), "firma1"), clock);
    connection->Connect();
    std::vector<std::string> queue;
    for (db::ResultSet r = connection->Query("SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      queue.push_back(r.AsString("gsm") + "|" + r.AsString("mesaj"));
    EXPECT_EQ(queue, kNetSummaries);
  }
}

}  // namespace
}  // namespace nvq::test
