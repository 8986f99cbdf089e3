// postilla-admin as an operator runs it: the real program against SQLite files of a throw-away
// installation, its output, its exit status and what it leaves in the databases.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/business_db.h"
#include "tests/support/child_process.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {
namespace {

class AdminTool : public ::testing::Test {
 protected:
  ProgramResult Admin(std::vector<std::string> AArgs, const std::string& AInput = "") const {
    AArgs.insert(AArgs.begin(), {std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings",
                                 FInstall.SettingsPath()});
    return RunProgram(AArgs, {{"NVQ_LOG_DIR", FInstall.LogFolder()}}, "", AInput);
  }
  std::string Scalar(const std::string& ADatabase, const std::string& ASql) const {
    auto connection = db::MakeConnection(SqliteSettings(FInstall.DataFolder(), ADatabase), FClock);
    connection->Connect();
    const db::ResultSet result = connection->Query(ASql);
    return result.AsString(result.Columns().front());
  }
  // Every table's rows as text: what "nothing changed" is checked against.
  std::string Dump(const std::string& ADatabase) const {
    const ProgramResult dump = RunProgram({"sqlite3", FInstall.DbPath(ADatabase), ".dump"});
    return dump.Stdout;
  }

  PostillaInstall FInstall;
  FixedClock FClock{DateTime::FromParts(2026, 12, 16, 10, 0)};
};

TEST_F(AdminTool, InitCreatesEveryTableAndRunsAgainHarmlessly) {
  std::filesystem::remove(FInstall.ControlDb());
  CreateDatabase(FInstall.DbPath("firma1"), {"erp.sql"});  // the ERP's database, no system tables

  EXPECT_EQ(Admin({"init"}).ExitCode, 0);  // creates the missing embedded control database
  ASSERT_EQ(Admin({"db", "add", "firma1", "--server", "sqlite:data"}).ExitCode, 0);
  const ProgramResult missing = Admin({"db", "test", "firma1"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stdout.find("eksik: tbQZNListe"), std::string::npos) << missing.Stdout;
  EXPECT_NE(missing.Stderr.find("postilla-admin init firma1"), std::string::npos) << missing.Stderr;

  const std::string printed = Admin({"init", "--print"}).Stdout;
  EXPECT_NE(printed.find("CREATE TABLE IF NOT EXISTS tbQZNListe"), std::string::npos);
  EXPECT_EQ(Admin({"db", "test", "firma1"}).ExitCode, 1) << "--print changes nothing";

  for (int run = 0; run < 2; ++run) {
    const ProgramResult init = Admin({"init"});
    EXPECT_EQ(init.ExitCode, 0) << init.Stderr;
    EXPECT_NE(init.Stdout.find("firma1: sqlite/system.sql uygulandı"), std::string::npos);
  }
  const ProgramResult test = Admin({"db", "test", "firma1"});
  EXPECT_EQ(test.ExitCode, 0) << test.Stderr;
  EXPECT_NE(test.Stdout.find("15/15 mevcut"), std::string::npos) << test.Stdout;
}

TEST_F(AdminTool, DatabaseListIsManagedWithoutPasswordsOnTheCommandLine) {
  FInstall.AddBusinessDb("firma1");
  const ProgramResult add =
      Admin({"db", "add", "merkez", "--server", "sql01,1433", "--login", "nvq"}, "Gizli;Parola\n");
  ASSERT_EQ(add.ExitCode, 0) << add.Stderr;
  EXPECT_EQ(Scalar("kontrol", "SELECT parola FROM tbQZNVeriTabani WHERE veritabani = 'merkez'"),
            "Gizli;Parola");
  const ProgramResult list = Admin({"db", "list"});
  EXPECT_NE(list.Stdout.find("merkez"), std::string::npos);
  EXPECT_EQ(list.Stdout.find("Gizli"), std::string::npos) << "a password is never shown";

  EXPECT_EQ(Admin({"db", "disable", "merkez"}).ExitCode, 0);
  EXPECT_EQ(Scalar("kontrol", "SELECT aktif FROM tbQZNVeriTabani WHERE veritabani = 'merkez'"), "0");
  EXPECT_EQ(Admin({"db", "enable", "merkez"}).ExitCode, 0);
  EXPECT_EQ(Scalar("kontrol", "SELECT aktif FROM tbQZNVeriTabani WHERE veritabani = 'merkez'"), "1");

  struct Refused {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const Refused refused[] = {
      {{"db", "add", "firma1", "--server", "sqlite:data"}, 1, "zaten tanımlı"},
      {{"db", "remove", "yok"}, 1, "Tanımlı olanlar: firma1, merkez"},
      {{"db", "add", "x", "--server", "s", "--password", "gizli"}, 2, "--ask-password"},
      {{"db", "add", "x", "--server", "s", "--parola=gizli"}, 2, "süreç listesinde"},
      {{"db", "frobnicate"}, 2, ""},
  };
  const std::string before = Dump("kontrol");
  for (const Refused& r : refused) {
    const ProgramResult result = Admin(r.args);
    EXPECT_EQ(result.ExitCode, r.exitCode) << r.args[1];
    EXPECT_NE(result.Stderr.find(r.says), std::string::npos) << result.Stderr;
  }
  EXPECT_EQ(Dump("kontrol"), before) << "a refused command changes nothing";

  EXPECT_EQ(Admin({"db", "remove", "merkez"}).ExitCode, 0);
  EXPECT_EQ(Scalar("kontrol", "SELECT COUNT(*) FROM tbQZNVeriTabani"), "1");
}

TEST_F(AdminTool, AccountAndTriggerSettingsAreStoredAsTheRunReadsThem) {
  FInstall.AddBusinessDb("firma1");
  ASSERT_EQ(Admin({"account", "set", "firma1", "--user", "magaza", "--ask-password"}, "s3cr3t\n")
                .ExitCode,
            0);
  const ProgramResult show = Admin({"account", "show", "firma1"});
  EXPECT_NE(show.Stdout.find("magaza"), std::string::npos);
  EXPECT_EQ(show.Stdout.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(Scalar("firma1", "SELECT parola FROM tbQZNSMSAyarlari"), "s3cr3t");

  const std::string templateFile = FInstall.Root() + "/sablon.txt";
  WriteFile(templateFile, "Sayın {{MusteriAdi}}, {{Kampanya}} sizi bekliyor\n");
  const ProgramResult set =
      Admin({"trigger", "set", "firma1", "purchases", "aktif=on", "tutar_min=100,50",
             "gonderme_tipi=1", "saat=20:05", "mesaj=@" + templateFile});
  ASSERT_EQ(set.ExitCode, 0) << set.Stderr;
  EXPECT_NE(set.Stderr.find("{{Kampanya}}"), std::string::npos) << "an unknown placeholder is named";
  EXPECT_EQ(Scalar("firma1", "SELECT aktif || '|' || tutar_min || '|' || gonderme_tipi || '|' || "
                             "saat || '|' || mesaj FROM tbQZNAlisVeris"),
            "1|100.5|1|1899-12-30 20:05:00.000|Sayın {{MusteriAdi}}, {{Kampanya}} sizi bekliyor");

  const std::string before = Dump("firma1");
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"purchases", "saat=25:00"}, {"purchases", "aktif=belki"},
        {"purchases", "tutar_min=on"}, {"purchases", "adet_min=1.5"},
        {"purchases", "renk=mavi"}, {"birthdays", "aktif=on"},
        {"installments", "kalan_gun=99999"}}) {
    std::vector<std::string> args = {"trigger", "set", "firma1"};
    args.insert(args.end(), wrong.begin(), wrong.end());
    EXPECT_EQ(Admin(args).ExitCode, 2) << wrong[1];
  }
  EXPECT_EQ(Dump("firma1"), before);
  EXPECT_NE(Admin({"trigger", "show", "firma1", "purchases"}).Stdout.find("20:05"),
            std::string::npos);
}

TEST_F(AdminTool, AMissingTableIsNamedWithTheWayToCreateIt) {
  FInstall.AddBusinessDb("firma1");
  RunSql(FInstall.DbPath("firma1"), "DROP TABLE tbQZNPerakende;");
  const ProgramResult result = Admin({"trigger", "show", "firma1", "store-summaries"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Stderr.find("tbQZNPerakende tablosu yok; 'postilla-admin init firma1'"),
            std::string::npos)
      << result.Stderr;
}

// The preview shows what a run at that moment then queues, and leaves every table as it was.
TEST_F(AdminTool, PreviewShowsWhatTheRunQueuesAndWritesNothing) {
  FInstall.AddBusinessDb("firma1");
  RunSql(FInstall.DbPath("firma1"),
         "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi) VALUES "
         "(1, 'Şükrü', 'Güneş', '0532 123 45 67', '1980-12-16 00:00:00.000'), "
         "(2, 'İpek', 'Çağlar', '05327654321', NULL);"
         "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES ('2026-12-16 08:00:00.000');"
         "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
         "lToplamMiktar) VALUES (5, 2, '2026-12-16 09:00:00.000', 500, 1);");
  ASSERT_EQ(Admin({"trigger", "set", "firma1", "purchases", "aktif=on", "gonderme_tipi=0",
                   "mesaj=Teşekkürler {{MusteriAdi}}"}).ExitCode, 0);
  ASSERT_EQ(Admin({"trigger", "set", "firma1", "special-days", "dogum_gunu_gonder=on",
                   "dogum_gunu_saat=09:30", "dogum_gunu_mesaj=İyi ki doğdunuz {{MusteriAdi}}"})
                .ExitCode,
            0);
  const std::string before = Dump("firma1");
  const ProgramResult preview = Admin({"preview", "firma1", "--at", "2026-12-16 10:00"});
  ASSERT_EQ(preview.ExitCode, 0) << preview.Stderr;
  EXPECT_EQ(Dump("firma1"), before) << "the preview leaves every table as it was";

  ASSERT_EQ(FInstall.Run("2026-12-16 10:00:00").ExitCode, 0);
  auto connection = db::MakeConnection(SqliteSettings(FInstall.DataFolder(), "firma1"), FClock);
  connection->Connect();
  db::ResultSet rows = connection->Query("SELECT gsm, mesaj FROM tbQZNListe");
  ASSERT_EQ(rows.RowCount(), 2u);
  for (; !rows.Eof(); rows.Next())
    for (const char* column : {"gsm", "mesaj"})
      EXPECT_NE(preview.Stdout.find(rows.AsString(column)), std::string::npos)
          << rows.AsString(column) << "\n" << preview.Stdout;
}

}  // namespace
}  // namespace nvq::test
