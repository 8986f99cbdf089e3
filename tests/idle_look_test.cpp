// The real postilla over a business database with nothing to do: one look that writes nothing
// (no lease, no mark, no gateway call), and the full work as soon as any trigger, the queue or
// the program's tables have something due.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/business_db.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {
namespace {

// A database whose first run (2026-12-15 10:00:30) has done everything there was: the purchase
// trigger on, daily marks of today, a gateway account, no sale, nothing queued.
class IdleDatabase {
 public:
  IdleDatabase() {
    FInstall.UseGateway(FSim.HostPort());
    FInstall.AddBusinessDb("firma1");
    RunSql(Db(), PurchaseTriggerSetup("hesap") +
                     "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
                     "(1, 'Şükrü', 'Güneş', '05321234567');");
    Run("10:00:30");
  }

  std::string Db() const { return FInstall.DbPath("firma1"); }
  void Run(const std::string& AAt) {
    const ProgramResult run = FInstall.Run("2026-12-15 " + AAt);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  }
  std::string Scalar(const std::string& ASql) {
    return SqliteScalar(FInstall.DataFolder(), "firma1", ASql);
  }
  // How often a runner took or gave back the database's lease.
  std::string LeaseVersion() { return Scalar("SELECT surum FROM tbQZNKilit"); }
  int GatewayConnections() const { return FSim.State().connections; }
  std::string LogText() const { return FInstall.LogText(); }

 private:
  GatewaySimProcess FSim;
  PostillaInstall FInstall;
};

// Size and time of last change, to the nanosecond, of the database file and its log.
std::string FileStamps(const std::string& APath) {
  std::string stamps;
  for (const std::string& file : {APath, APath + "-wal"}) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return "missing " + file;
    stamps += std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
              std::to_string(info.st_mtim.tv_nsec) + " ";
  }
  return stamps;
}

TEST(IdleLook, ADatabaseWithNothingDueIsLeftAfterOneLookThatWritesNothing) {
  IdleDatabase idle;
  const std::string lease = idle.LeaseVersion();
  const std::string files = FileStamps(idle.Db());
  const std::string mark = idle.Scalar("SELECT alisveris_sonrasi FROM tbQZNSonKontrol");
  const int connections = idle.GatewayConnections();
  idle.Run("10:01:30");
  idle.Run("10:02:30");
  EXPECT_EQ(idle.LeaseVersion(), lease);
  EXPECT_EQ(FileStamps(idle.Db()), files);
  EXPECT_EQ(idle.Scalar("SELECT alisveris_sonrasi FROM tbQZNSonKontrol"), mark);
  EXPECT_EQ(idle.GatewayConnections(), connections);
  EXPECT_EQ(idle.LogText().find("firma1"), std::string::npos) << idle.LogText();
}

// Runs with nothing due leave the purchase mark behind, yet a later switch-on, or a wider
// amount band, still reaches back only as far as when every run moved the mark: a sale is thanked
// only within the grace window before the last run, never a sale of the pause.
TEST(IdleLook, AMarkLeftBehindReachesNoFurtherBackThanAMovedOne) {
  struct Case {
    const char* Name;
    const char* Before;
    const char* After;
  };
  for (const Case c : {Case{"switched off, then on", "UPDATE tbQZNAlisVeris SET aktif = 0;",
                            "UPDATE tbQZNAlisVeris SET aktif = 1;"},
                       Case{"on, its amount band widened later",
                            "UPDATE tbQZNAlisVeris SET tutar_min = 500;",
                            "UPDATE tbQZNAlisVeris SET tutar_min = NULL;"}}) {
    SCOPED_TRACE(c.Name);
    IdleDatabase idle;
    RunSql(idle.Db(), std::string(c.Before) +
                          "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, "
                          "lNetTutar, lToplamMiktar) VALUES (11, 1, '2026-12-15 10:10:00.000', 100, 1);");
    const auto mark = [&] {
      return idle.Scalar("SELECT substr(alisveris_sonrasi, 12, 5) FROM tbQZNSonKontrol");
    };
    idle.Run("10:15:30");  // the sale lies in the next run's window whatever the mark
    EXPECT_EQ(mark(), "10:00");
    idle.Run("11:20:30");  // a moved mark would leave it behind: the run moves it
    EXPECT_EQ(mark(), "11:20");
    idle.Run("11:30:30");
    EXPECT_EQ(mark(), "11:20");
    RunSql(idle.Db(), std::string(c.After) +
                          "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, "
                          "lNetTutar, lToplamMiktar) VALUES (12, 1, '2026-12-15 11:40:00.000', 100, 1);");
    idle.Run("12:00:30");
    EXPECT_EQ(idle.Scalar("SELECT group_concat(AlisVerisId) FROM tbQZNAlisverisGonderilen"), "12");
  }
}

// Each case changes the idle database; the next run at At then works on it (takes the lease)
// and Check reads "1", or, for what is not due, leaves it after the look.
TEST(IdleLook, WhateverIsDueGetsTheFullWorkAndNothingElseDoes) {
  struct Case {
    const char* Name;
    const char* Sql;
    const char* At;
    bool Due;
    const char* Check;
  };
  const char* const kStoredQuery =
      "INSERT INTO tbQZNSorguListesi (otomatik_calistir, saat, xml, mesaj, cep_telefonu_alani) "
      "VALUES (1, '1899-12-30 10:05:00.000', CAST('<OzelSorgu><Sorgu>SELECT sAdi AS ad, sGSM AS "
      "telefon FROM tbMusteri</Sorgu></OzelSorgu>' AS BLOB), 'Kampanya {{ad}}', 'telefon');";
  const std::string prepaid =
      "INSERT INTO tbQZNOnOdemeliSiparis (aktif, mesaj) VALUES (1, '{{Tarih}} {{Tutar}}');"
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteFaturaTarihi, dteKayitTarihi, "
      "lNetTutar, lToplamMiktar) VALUES (91, 1, '2026-12-15 00:00:00.000', "
      "'2026-12-14 08:00:00.000', 300, 2);";
  const std::string prepaidOrder =
      prepaid + "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, "
                "dteOnayTarihi, sAciklama) VALUES (7, 91, 0, '2026-12-15 09:00:00.000', '1');";
  const std::string summaries =
      "INSERT INTO tbQZNPerakende (aktif, net_satis_gonder, gonderme_tipi) VALUES (1, 1, 0);";
  const Case cases[] = {
      {"a message waiting to be sent",
       "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi) "
       "VALUES (8, '05321234567', 'Merhaba', 0, 1, '2026-12-15 10:00:00.000');",
       "10:05:30", true, "SELECT COUNT(*) FROM tbQZNListe WHERE durum IN (1, 3)"},
      {"a message waiting for a later sending time",
       "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, gonderme_baslangic, "
       "kayit_tarihi) VALUES (8, '05321234567', 'Merhaba', 0, 1, '2026-12-15 18:00:00.000', "
       "'2026-12-15 10:00:00.000');",
       "10:05:30", false, "SELECT durum = 0 FROM tbQZNListe"},
      {"a message whose window passed before it could go",
       "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, gonderme_baslangic, "
       "gonderme_bitis, kayit_tarihi) VALUES (8, '05321234567', 'Merhaba', 0, 0, "
       "'2026-12-15 11:00:00.000', '2026-12-15 10:00:00.000', '2026-12-15 09:00:00.000');",
       "10:05:30", true, "SELECT durum = 2 FROM tbQZNListe"},
      {"a message waiting for its report",
       "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, rapor_id, hemen_gonder, "
       "kayit_tarihi) VALUES (8, '05321234567', 'Merhaba', 1, '999', 1, '2026-12-15 10:00:00.000');",
       "10:05:30", true, "SELECT 1"},
      {"a new sale",
       "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
       "lToplamMiktar) VALUES (11, 1, '2026-12-15 10:03:00.000', 100, 1);",
       "10:05:30", true, "SELECT COUNT(*) FROM tbQZNAlisverisGonderilen"},
      {"a sale outside the amount band",
       "UPDATE tbQZNAlisVeris SET tutar_max = 50;"
       "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
       "lToplamMiktar) VALUES (11, 1, '2026-12-15 10:03:00.000', 100, 1);",
       "10:05:30", false, "SELECT COUNT(*) = 0 FROM tbQZNAlisverisGonderilen"},
      {"a daily mark of yesterday",
       "UPDATE tbQZNSonKontrol SET taksit_hatirlatma = '2026-12-14 00:00:00.000';", "10:05:30",
       true, "SELECT substr(taksit_hatirlatma, 1, 10) = '2026-12-15' FROM tbQZNSonKontrol"},
      {"the purchase trigger off, no sale", "UPDATE tbQZNAlisVeris SET aktif = 0;", "10:05:30",
       false, "SELECT substr(alisveris_sonrasi, 12, 5) = '10:00' FROM tbQZNSonKontrol"},
      {"the purchase trigger off, a sale the mark would move past",
       "UPDATE tbQZNAlisVeris SET aktif = 0;"
       "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
       "lToplamMiktar) VALUES (11, 1, '2026-12-15 09:03:00.000', 100, 1);",
       "10:05:30", true,
       "SELECT substr(alisveris_sonrasi, 12, 5) = '10:05' FROM tbQZNSonKontrol"},
      {"the purchase trigger off, a sale still in the next run's window",
       "UPDATE tbQZNAlisVeris SET aktif = 0;"
       "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
       "lToplamMiktar) VALUES (11, 1, '2026-12-15 09:30:00.000', 100, 1);",
       "10:05:30", false,
       "SELECT substr(alisveris_sonrasi, 12, 5) = '10:00' FROM tbQZNSonKontrol"},
      {"purchases on with a blank template (the run says so)",
       "UPDATE tbQZNAlisVeris SET mesaj = '';", "10:05:30", true, "SELECT 1"},
      {"purchases sent at a fixed hour", "UPDATE tbQZNAlisVeris SET gonderme_tipi = 1;",
       "10:05:30", true, "SELECT 1"},
      {"a stored query in its minute", kStoredQuery, "10:05:30", true,
       "SELECT COUNT(*) FROM tbQZNSorguListesi WHERE son_gonderme_tarihi IS NOT NULL"},
      {"a stored query of another minute", kStoredQuery, "10:06:30", false, "SELECT 1"},
      {"an approved prepaid order", prepaidOrder.c_str(), "10:05:30", true,
       "SELECT COUNT(*) FROM tbQZNOnOdemeliSiparisGonderilen"},
      {"prepaid orders on, none approved", prepaid.c_str(), "10:05:30", false, "SELECT 1"},
      {"store summaries at the top of the hour", summaries.c_str(), "11:00:30", true, "SELECT 1"},
      {"store summaries within the hour", summaries.c_str(), "11:05:30", false, "SELECT 1"},
      {"program tables of an earlier revision",
       "DELETE FROM tbQZNIsaretler WHERE isaret = 'program_tablolari';", "10:05:30", true,
       "SELECT COUNT(*) FROM tbQZNIsaretler WHERE isaret = 'program_tablolari'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    IdleDatabase fresh;
    const std::string lease = fresh.LeaseVersion();
    RunSql(fresh.Db(), c.Sql);
    fresh.Run(c.At);
    EXPECT_EQ(fresh.LeaseVersion() != lease, c.Due);
    EXPECT_EQ(fresh.Scalar(c.Check), "1");
  }
}

}  // namespace
}  // namespace nvq::test
