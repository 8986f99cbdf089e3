// postilla-admin as an operator runs it: the real program against SQLite files of a throw-away
// installation, its output, its exit status and what it leaves in the databases.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "admin/svg_chart.h"

#include "db/sqlite_connection.h"
#include "dispatcher/database_lease.h"
#include "dispatcher/program_schema.h"
#include "queue/sms_const.h"
#include "tests/support/business_db.h"
#include "tests/support/child_process.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/postilla_install.h"
#include "tests/support/rendered_picture.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

// Each test gets a fresh fixture object, and so its own installation and databases; nothing
// carries over from one test to the next. Tests follow one pattern: SQL prepares the databases,
// Admin runs the program as a child process, and Scalar or Dump then reads from the files what it
// left behind.
class AdminTool : public ::testing::Test {
 protected:
  // With AFakeTime ("YYYY-MM-DD HH:MM:SS") the program's clock starts at that moment.
  ProgramResult Admin(std::vector<std::string> AArgs, const std::string& AInput = "",
                      const std::string& AFakeTime = "") const {
    // The program path and --settings go in front of what the test passes, because --settings
    // belongs to the main program and has to precede the subcommand. {"db", "list"} becomes
    // {postilla-admin, --settings, path, db, list}.
    AArgs.insert(AArgs.begin(), {std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings",
                                 FInstall.SettingsPath()});
    // The variable overrides any log folder named in the settings, so every command started
    // through here looks in this installation's own folder. Tests about the choice of log folder
    // therefore have to call RunProgram themselves.
    TEnvironment environment = {{"NVQ_LOG_DIR", FInstall.LogFolder()}};
    if (!AFakeTime.empty()) environment = WithFakeClock(AFakeTime, std::move(environment));
    // AInput reaches the program as standard input. It carries both kinds of typed answer: a
    // password ("gizli\n") and the reply to a question ("evet\n").
    return RunProgram(AArgs, environment, "", AInput);
  }
  // Opens a new connection on each call, so it reads what the finished child process has written.
  // Only the first column of the first row comes back; a test that wants several values joins them
  // with || in the SQL. NULL in one operand makes the whole of such an expression NULL, hence the
  // coalesce where a column may be NULL.
  std::string Scalar(const std::string& ADatabase, const std::string& ASql) const {
    auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), ADatabase), FClock);
    connection->Connect();
    const db::ResultSet result = connection->Query(ASql);
    return result.AsString(result.Columns().front());
  }
  // Every table's rows as text: what "nothing changed" is checked against.
  std::string Dump(const std::string& ADatabase) const {
    // Uses the sqlite3 command-line program, which the machine running the tests must have. Its
    // .dump prints the CREATE statements as well as the rows, so a comparison of two dumps also
    // catches a table or column that was added.
    const ProgramResult dump = RunProgram({"sqlite3", FInstall.DbPath(ADatabase), ".dump"});
    return dump.Stdout;
  }

  // A queue in every state: two waiting, one sent, two in doubt, one refused, one reported.
  void FillQueue(const std::string& ADatabase) {
    // Rows 4, 5 and 6 all have durum 2. What sets the two in doubt apart from the refused one is
    // this exact text in aciklama, so it must be the constant from the program and not a copy of
    // its wording.
    const std::string inDoubt = kBelirsizGonderim;
    // The ids deliberately disagree with the times: row 2 was queued at 08:00 and row 1 at 09:00,
    // so the oldest waiting row is not the lowest id. On 16 December group 8 has rows 1 to 4 with
    // 3 + 1 + 2 + 1 = 7 parts, the figure the statistics test expects.
    RunSql(FInstall.DbPath(ADatabase),
           "INSERT INTO tbQZNListe (id, mesaj_grubu, gsm, mesaj, durum, rapor_id, aciklama, hemen_gonder, "
           "kayit_tarihi, sms_sayisi) VALUES "
           "(1, 8, '05320000001', 'bekleyen sonra', 0, NULL, NULL, 1, '2026-12-16 09:00:00.000', 3),"
           "(2, 8, '05320000002', 'bekleyen önce', 0, NULL, NULL, 1, '2026-12-16 08:00:00.000', 1),"
           "(3, 8, '05320000003', 'gönderildi', 1, 501, 'OK', 1, '2026-12-16 07:00:00.000', 2),"
           "(4, 8, '05320000004', 'belirsiz bir', 2, NULL, '" + inDoubt + "', 1, '2026-12-16 07:00:00.000', 1),"
           "(5, 4, '05320000005', 'belirsiz iki', 2, NULL, '" + inDoubt + "', 1, '2026-12-15 07:00:00.000', 1),"
           "(6, 2, '05320000006', 'reddedildi', 2, -3, 'Geçersiz numara', 1, '2026-12-16 07:30:00.000', 1),"
           "(7, 8, '05320000007', 'iletildi', 3, 502, 'İletildi.', 1, '2026-12-14 07:00:00.000', 1);"
           "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES ('2026-12-16 09:55:00.000');");
  }

  PostillaInstall FInstall;
  // Serves only the connections the test opens in its own process. A child process does not see
  // it; its time is set through AFakeTime or FInstall.Run, which is why the same date is repeated
  // there.
  FixedClock FClock{DateTime::FromParts(2026, 12, 16, 10, 0)};
};

TEST_F(AdminTool, InitCreatesEveryTableAndRunsAgainHarmlessly) {
  std::filesystem::remove(FInstall.ControlDb());
  CreateDatabase(FInstall.DbPath("firma1"), {"erp.sql"});  // the ERP's database, no system tables

  // The order matters: the list of business databases lives in the control database, which was
  // just removed, so "db add" can only work after this init has made it again.
  EXPECT_EQ(Admin({"init"}).ExitCode, 0);  // creates the missing embedded control database
  ASSERT_EQ(Admin({"db", "add", "firma1", "--server", "sqlite:data"}).ExitCode, 0);
  // The database is reachable but has only the ERP's tables. The test command must then fail with
  // status 1, listing what is missing on standard output and giving the command that repairs it on
  // standard error.
  const ProgramResult missing = Admin({"db", "test", "firma1"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stdout.find("eksik: tbQZNListe"), std::string::npos) << missing.Stdout;
  EXPECT_NE(missing.Stderr.find("postilla-admin init firma1"), std::string::npos) << missing.Stderr;

  const std::string printed = Admin({"init", "--print"}).Stdout;
  EXPECT_NE(printed.find("CREATE TABLE IF NOT EXISTS tbQZNListe"), std::string::npos);
  EXPECT_EQ(Admin({"db", "test", "firma1"}).ExitCode, 1) << "--print changes nothing";

  // The second round meets a database where everything already exists. It must still succeed and
  // report the script as applied, which works because the statements are of the CREATE TABLE IF
  // NOT EXISTS kind.
  for (int run = 0; run < 2; ++run) {
    const ProgramResult init = Admin({"init"});
    EXPECT_EQ(init.ExitCode, 0) << init.Stderr;
    EXPECT_NE(init.Stdout.find("firma1: sqlite/system.sql uygulandı"), std::string::npos);
  }
  const ProgramResult test = Admin({"db", "test", "firma1"});
  EXPECT_EQ(test.ExitCode, 0) << test.Stderr;
  // The second number is how many tables the check looks for, so this text has to change together
  // with that list.
  EXPECT_NE(test.Stdout.find("20/20 mevcut"), std::string::npos) << test.Stdout;
}

// The parser's own texts, help and refusals alike, are in Turkish; none of its English shows.
TEST_F(AdminTool, CommandLineSpeaksTurkish) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on standard output for help, else on standard error
  };
  // Help ends with status 0, a command line that cannot be understood with 2. No test step
  // registers firma1 here, yet the cases naming it still end in a parser message: the arguments
  // are judged before the database name is looked up.
  const Case cases[] = {
      {{"--help"}, 0, "Kullanım: postilla-admin [SEÇENEKLER] ALT_KOMUT"},
      {{"requeue", "--help"}, 0, "Bağımsız değişkenler:\n  veritabani YAZI ZORUNLU"},
      {{"db", "--help"}, 0, "Alt komutlar:\n  list"},
      {{}, 2, "Bir alt komut verilmeli\nAyrıntı için: postilla-admin --help\n"},
      {{"requeue", "firma1", "--ids", "7,abc"}, 2, "--ids için verilen değer anlaşılamadı: 7,abc"},
      {{"stats"}, 2, "veritabani verilmeli"},
      {{"db", "add", "x", "--server"}, 2, "--server için 1 değer eksik"},
      {{"status", "firma1", "fazla"}, 2, "Beklenmeyen bağımsız değişken: fazla"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Admin(c.args);
    EXPECT_EQ(result.ExitCode, c.exitCode) << result.Stderr;
    // Help goes to standard output and refusals to standard error. Joining them lets one search
    // serve both, and lets the search for English words below cover everything the operator would
    // see.
    const std::string shown = result.Stdout + result.Stderr;
    EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    // The search is case-sensitive and matches parts of words. "TEXT" is here because the parser
    // would show it as the type of an argument, where the Turkish help shows YAZI.
    for (const char* english : {"Usage", "Options", "Subcommands", "Positionals", "Print this", "Run with",
                                "required", "Could not", "not expected", "TEXT"})
      EXPECT_EQ(shown.find(english), std::string::npos) << english << " in\n" << shown;
  }
}

// An embedded business database that does not exist yet is made only when asked, with its
// folder; sample ERP rows go only into embedded databases and only once.
TEST_F(AdminTool, InitCreatesAnEmbeddedDatabaseAndSampleRowsOnlyWhenAsked) {
  FInstall.WriteSettings(PostillaInstall::ControlVeriTabani());
  ASSERT_EQ(Admin({"db", "add", "yeni", "--server", "sqlite:yeni-klasor"}).ExitCode, 0);
  // Nothing in the test answers at this address, so registering a server must not need a
  // connection to it. The entry is there as a database that is not embedded, for the last two
  // refusals below.
  ASSERT_EQ(Admin({"db", "add", "merkez", "--server", "sql01,1433", "--login", "nvq"}, "gizli\n").ExitCode, 0);
  // The relative folder after "sqlite:" is taken from the program folder, not from the directory
  // the command is started in.
  const std::string file = FInstall.ProgramFolder() + "/yeni-klasor/yeni.db";
  // The two statuses differ in kind. 1 is a valid command that the present state does not allow,
  // here a database file that does not exist yet; 2 is a combination of arguments that is wrong in
  // itself, such as --create without a name or for a server database.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } refused[] = {
      {{"init", "yeni"}, 1, "postilla-admin init yeni --create"},
      {{"init", "--create"}, 2, "bir işletme veri tabanının adıyla"},
      {{"init", "merkez", "--sample-erp"}, 2, "yalnız gömülü (sqlite:)"},
      {{"init", "merkez", "--create"}, 2, "yalnız gömülü (sqlite:)"},
  };
  for (const auto& r : refused) {
    const ProgramResult result = Admin(r.args);
    EXPECT_EQ(result.ExitCode, r.exitCode) << r.args[1];
    EXPECT_NE(result.Stderr.find(r.says), std::string::npos) << result.Stderr;
  }
  // Checked after both the registration and the refused commands, so neither of them may have
  // created the file as a side effect.
  EXPECT_FALSE(FileExists(file));

  // The clock is fixed because the sample rows contain dates worked out from the current day. The
  // second round repeats the same command on the database it has just filled and must succeed
  // without adding rows.
  for (int run = 0; run < 2; ++run) {
    const ProgramResult init = Admin({"init", "yeni", "--create", "--sample-erp"}, "", "2026-12-16 10:00:00");
    ASSERT_EQ(init.ExitCode, 0) << init.Stderr;
    EXPECT_NE(init.Stdout.find("ÖRNEK VERİ"), std::string::npos) << init.Stdout;
  }
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(Admin({"db", "test", "yeni"}).ExitCode, 0);
  // Scalar looks only in the data folder, and this database lies in the program folder, so the
  // test opens its own connection.
  auto connection = db::MakeConnection(db::SqliteSettings(FInstall.ProgramFolder() + "/yeni-klasor", "yeni"), FClock);
  connection->Connect();
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbMusteri WHERE sSoyadi = 'Örnek'").AsInteger("n"), 2)
      << "sample rows go in once";
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbMusteri").AsInteger("n"), 2) << "and nothing else";
  // The sample birthday is the day of the run moved back thirty years: with the clock at
  // 2026-12-16 it becomes 1996-12-16. Without the fake clock the expected value would be different
  // every day.
  EXPECT_EQ(connection->Query("SELECT dteDogumTarihi AS d FROM tbMusteri WHERE sAdi = 'Ayşe'").AsString("d"),
            "1996-12-16 00:00:00.000");
}

TEST_F(AdminTool, DatabaseListIsManagedWithoutPasswordsOnTheCommandLine) {
  FInstall.AddBusinessDb("firma1");
  // The password is read from standard input, as --login asks for one. The line end that closes it
  // is not part of it, while the semicolon, which separates fields in a connection string, must be
  // stored as typed.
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
  // Status 1 marks commands that were understood but do not fit the list as it stands: a name
  // already taken, or a name not in it, answered with the names that are. Status 2 marks wrong
  // arguments, among them a password given as an option in either spelling, with a blank or with
  // "=".
  const Refused refused[] = {
      {{"db", "add", "firma1", "--server", "sqlite:data"}, 1, "zaten tanımlı"},
      {{"db", "remove", "yok"}, 1, "Tanımlı olanlar: firma1, merkez"},
      {{"db", "add", "x", "--server", "s", "--password", "gizli"}, 2, "--ask-password"},
      {{"db", "add", "x", "--server", "s", "--parola=gizli"}, 2, "süreç listesinde"},
      {{"db", "frobnicate"}, 2, ""},
  };
  // Taken after the disable and enable above, so that the only commands between the two dumps are
  // the refused ones.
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

  // This is the column kTurkceKaydirmaSutunu names, and 1 is the value that turns the table on. It
  // changes the count of parts: 100 characters of which one is ş and the rest are in the GSM
  // alphabet take 101 septets with the table, which fits in one part of 155, but 100 UTF-16 units
  // without it, which is over 70 and makes two parts.
  ASSERT_EQ(Admin({"account", "set", "firma1", "--turkish-shift", "on"}).ExitCode, 0);
  EXPECT_EQ(Scalar("firma1", "SELECT turkce_kaydirma FROM tbQZNSMSAyarlari"), "1");
  EXPECT_NE(Admin({"account", "show", "firma1"}).Stdout.find("türkçe tablo  : açık"), std::string::npos);

  const std::string templateFile = FInstall.Root() + "/sablon.txt";
  // The file ends with a line break, as an editor would leave it, and the value expected from the
  // database below has none: the line end is dropped when a template is read from a file.
  WriteFile(templateFile, "Sayın {{MusteriAdi}}, Kadıköy'deki mağazamız sizi bekliyor\n");
  // "@" before a path means that the value is the content of that file. The amount is written with
  // a decimal comma, as a Turkish operator would type it.
  const ProgramResult set =
      Admin({"trigger", "set", "firma1", "purchases", "aktif=on", "tutar_min=100,50",
             "gonderme_tipi=1", "saat=20:05", "mesaj=@" + templateFile});
  ASSERT_EQ(set.ExitCode, 0) << set.Stderr;
  // The stored forms differ from the typed ones: "100,50" becomes the number 100.5, and "20:05"
  // becomes a date and time on 1899-12-30, the day that stands for a time without a date. One
  // column left NULL would make the whole joined text NULL, so all five must have been written.
  EXPECT_EQ(Scalar("firma1", "SELECT aktif || '|' || tutar_min || '|' || gonderme_tipi || '|' || "
                             "saat || '|' || mesaj FROM tbQZNAlisVeris"),
            "1|100.5|1|1899-12-30 20:05:00.000|Sayın {{MusteriAdi}}, Kadıköy'deki mağazamız sizi bekliyor");

  // A template naming what its trigger does not fill, and an empty one for a trigger that is
  // (or is being turned) on, are refused with the placeholders the template may use.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } templates[] = {
      {{"purchases", "mesaj=Sayın {{MusteriAdi}}, {{Tarih}} tarihli {{Tutar}}"},
       "purchases: 'mesaj' şablonundaki {{Tarih}}, {{Tutar}} bu şablonda doldurulmaz "
       "(doldurulanlar: {{MusteriAdi}}, {{MusteriSoyadi}}); hiçbir şey kaydedilmedi"},
      {{"purchases", "mesaj= "}, "'mesaj' şablonu boş ve 'aktif' açık"},
      {{"prepaid-orders", "aktif=on"}, "'mesaj' şablonu boş ve 'aktif' açık"},
      {{"special-days", "dogum_gunu_gonder=on", "dogum_gunu_mesaj=İyi ki doğdun {{MusteriCocuguAdi}}"},
       "(doldurulanlar: {{MusteriAdi}}, {{MusteriSoyadi}})"},
      {{"special-days", "evlilik_yildonumu_gonder=on"}, "'evlilik_yildonumu_mesaj' şablonu boş"},
  };
  // The trigger purchases is already on from the command above. That is why a blank template alone
  // is refused for it: the check looks at the row as it would be after the change, stored values
  // and new ones together. For prepaid-orders it is the reverse, with the template already stored
  // as empty and the switch being the new value.
  const std::string beforeTemplates = Dump("firma1");
  for (const auto& t : templates) {
    std::vector<std::string> args = {"trigger", "set", "firma1"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    const ProgramResult refused = Admin(args);
    EXPECT_EQ(refused.ExitCode, 2) << t.says;
    EXPECT_NE(refused.Stderr.find(t.says), std::string::npos) << refused.Stderr;
  }
  EXPECT_EQ(Dump("firma1"), beforeTemplates);
  // The child's names fill the child's birthday; a kind that is off may keep an empty template.
  EXPECT_EQ(Admin({"trigger", "set", "firma1", "special-days", "cocuk_dogum_gunu_gonder=on",
                   "cocuk_dogum_gunu_mesaj={{MusteriCocuguAdi}} doğdu", "dogum_gunu_mesaj="})
                .ExitCode,
            0);
  // The placeholders are listed for each template, not for the trigger as a whole, because the
  // templates of special-days differ: the child's names belong to the child's birthday only.
  const std::string shown = Admin({"trigger", "show", "firma1", "special-days"}).Stdout;
  for (const char* line : {"Tür: ticari (izin gerekir)",
                           "dogum_gunu_mesaj: {{MusteriAdi}}, {{MusteriSoyadi}}\n",
                           "cocuk_dogum_gunu_mesaj: {{MusteriAdi}}, {{MusteriSoyadi}}, "
                           "{{MusteriCocuguAdi}}, {{MusteriCocuguSoyadi}}"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;

  const std::string before = Dump("firma1");
  // One mistake for each kind of check: an impossible hour, an unknown on/off word, a word for an
  // amount, a negative amount, a fraction for a count, an unknown setting, an unknown trigger and
  // a number out of range. The first entry spells out its type because the element type of the
  // list is deduced from it; a bare pair of braces gives the compiler nothing to deduce from.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"purchases", "saat=25:00"}, {"purchases", "aktif=belki"},
        {"purchases", "tutar_min=on"}, {"purchases", "tutar_min=-5"}, {"purchases", "adet_min=1.5"},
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

// What an operator types reads the same everywhere: on/off words in any case by Turkish
// rules, times with one or two hour digits, dates as written or ISO; a manager's phone that is
// no usable mobile number is stored with a warning.
TEST_F(AdminTool, InputIsReadAlikeInEveryCommand) {
  FInstall.AddBusinessDb("firma1");
  const struct {
    const char* assignment;
    const char* column;
    const char* stored;
  } accepted[] = {
      {"aktif=AÇIK", "aktif", "1"},    {"aktif=KAPALI", "aktif", "0"}, {"aktif=Açık", "aktif", "1"},
      {"aktif=hayır", "aktif", "0"},   {"aktif=EVET", "aktif", "1"},   {"aktif=HAYIR", "aktif", "0"},
      {"saat=9:30", "saat", "1899-12-30 09:30:00.000"}, {"saat=09:31", "saat", "1899-12-30 09:31:00.000"},
      {"tutar_min=0", "tutar_min", "0"},
  };
  for (const auto& a : accepted) {
    // The template is sent along each time because a trigger that is on may not have an empty one;
    // without it the first "aktif" cases would be refused for that reason.
    const ProgramResult set = Admin({"trigger", "set", "firma1", "purchases", a.assignment, "mesaj=x"});
    ASSERT_EQ(set.ExitCode, 0) << a.assignment << ": " << set.Stderr;
    EXPECT_EQ(Scalar("firma1", std::string("SELECT ") + a.column + " FROM tbQZNAlisVeris"), a.stored)
        << a.assignment;
  }
  const ProgramResult negative = Admin({"trigger", "set", "firma1", "purchases", "tutar_min=-5"});
  EXPECT_EQ(negative.ExitCode, 2);
  EXPECT_NE(negative.Stderr.find("tutar eksi olamaz"), std::string::npos) << negative.Stderr;

  FillQueue("firma1");
  // Row 6, the refused message of group 2, was queued at 07:30 and so falls after both spellings
  // of 07:15. The group is given by its name in lower case. A "no" in capitals is understood, and
  // declining counts as a normal end with status 0.
  for (const char* since : {"16.12.2026 07:15", "2026-12-16 07:15"}) {
    const ProgramResult requeue =
        Admin({"requeue", "firma1", "--group", "kayıtlı sorgu", "--since", since}, "HAYIR\n");
    EXPECT_EQ(requeue.ExitCode, 0) << since << ": " << requeue.Stderr;
    EXPECT_NE(requeue.Stdout.find("Vazgeçildi"), std::string::npos) << since << ": " << requeue.Stdout;
  }
  // The same request with "Evet" goes through, and row 6 returns from durum 2 to 0, the waiting
  // state.
  const ProgramResult confirmed =
      Admin({"requeue", "firma1", "--group", "kayıtlı sorgu", "--since", "16.12.2026 07:15"}, "Evet\n");
  EXPECT_EQ(confirmed.ExitCode, 0) << confirmed.Stderr;
  EXPECT_EQ(Scalar("firma1", "SELECT durum FROM tbQZNListe WHERE id = 6"), "0");
  EXPECT_EQ(Admin({"requeue", "firma1", "--group", "8", "--since", "32.12.2026"}).ExitCode, 2);

  // The last two cases are different: "abc" is no number at all, while "0212 555 11 22" is a
  // well-formed number that is not a mobile one. Both are only warned about and still exit with 0.
  const struct {
    const char* phone;
    bool warned;
  } phones[] = {{"05321234567", false}, {"+905321234567", false}, {"abc", true}, {"0212 555 11 22", true}};
  for (const auto& p : phones) {
    const ProgramResult add = Admin({"manager", "add", "firma1", "--phone", p.phone, "--stores", "KDK"});
    EXPECT_EQ(add.ExitCode, 0) << p.phone << ": " << add.Stderr;
    // Comparing the two truth values covers both directions: a warning that is absent where it is
    // due and one given for a usable number each fail here.
    EXPECT_EQ(add.Stderr.find("kullanılabilir bir cep telefonu numarası değil") != std::string::npos, p.warned)
        << p.phone << ": " << add.Stderr;
  }
}

TEST_F(AdminTool, AMissingTableIsNamedWithTheWayToCreateIt) {
  FInstall.AddBusinessDb("firma1");
  // AddBusinessDb has prepared the database with its tables, so one of them is taken away again.
  // The program has to turn that into a message naming the table and the command, with status 1.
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
  // Made so that each customer has exactly one reason for a message at 10:00 on 16 December.
  // Customer 1 has his birthday that day and has bought nothing; customer 2 has no birth date but
  // a purchase at 09:00, which lies after the mark at 08:00. Two rows are therefore expected in
  // the queue.
  RunSql(FInstall.DbPath("firma1"),
         "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi) VALUES "
         "(1, 'Şükrü', 'Güneş', '0532 123 45 67', '1980-12-16 00:00:00.000'), "
         "(2, 'İpek', 'Çağlar', '05327654321', NULL);"
         "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES ('2026-12-16 08:00:00.000');"
         "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
         "lToplamMiktar) VALUES (5, 2, '2026-12-16 09:00:00.000', 500, 1);");
  ASSERT_EQ(Admin({"trigger", "set", "firma1", "purchases", "aktif=on", "gonderme_tipi=0",
                   "mesaj=Teşekkürler {{MusteriAdi}}"}).ExitCode, 0);
  // The greeting hour, 09:30, lies before the moment of the preview and the run, so the birthday
  // is already due at 10:00.
  ASSERT_EQ(Admin({"trigger", "set", "firma1", "special-days", "dogum_gunu_gonder=on",
                   "dogum_gunu_saat=09:30", "dogum_gunu_mesaj=İyi ki doğdunuz {{MusteriAdi}}"})
                .ExitCode,
            0);
  const std::string before = Dump("firma1");
  // The preview has to come before the real run. The run writes to the queue, and after it the
  // same moment would no longer start from the same state.
  const ProgramResult preview = Admin({"preview", "firma1", "--at", "2026-12-16 10:00"});
  ASSERT_EQ(preview.ExitCode, 0) << preview.Stderr;
  EXPECT_EQ(Dump("firma1"), before) << "the preview leaves every table as it was";

  // The clock of the run stands at the moment the preview was asked for; a different one could
  // make other messages due and the comparison below would mean nothing.
  ASSERT_EQ(FInstall.Run("2026-12-16 10:00:00").ExitCode, 0);
  auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), FClock);
  connection->Connect();
  db::ResultSet rows = connection->Query("SELECT gsm, mesaj, sms_sayisi FROM tbQZNListe");
  ASSERT_EQ(rows.RowCount(), 2u);
  std::string squeezed;  // each run of blanks as one
  for (const char c : preview.Stdout)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  // Each queued row is searched for on its own, so the order of the preview's lines does not
  // matter. The blank after the number of parts closes it: "1 " cannot match the beginning of
  // "12". The phone is compared as queued, so the preview must show the same form of it and not
  // the spaced one typed in the ERP.
  for (; !rows.Eof(); rows.Next())  // number, text and the parts it takes
    EXPECT_NE(squeezed.find(rows.AsString("gsm") + " " + rows.AsString("mesaj") + " " +
                            rows.AsString("sms_sayisi") + " "),
              std::string::npos)
        << rows.AsString("mesaj") << "\n" << preview.Stdout;
}

// Status for a person and for a monitoring system: the queue by group and state, the oldest
// waiting row, the rows in doubt, the marks and the run log's first line; a database out of
// reach is named and the others are still shown.
TEST_F(AdminTool, StatusShowsTheQueueTheRowsInDoubtAndTheLastRun) {
  FInstall.AddBusinessDb("firma1");
  FInstall.AddBusinessDb("kayip");
  // The entry is pointed at an ODBC driver that is not installed, so the connection fails on this
  // machine without any network being involved.
  RunSql(FInstall.ControlDb(), "UPDATE tbQZNVeriTabani SET sunucu = 'odbc:Driver=YokBoyleBirSurucu' "
                               "WHERE veritabani = 'kayip';");
  FillQueue("firma1");
  std::filesystem::create_directories(FInstall.LogFolder());
  // A byte that is not UTF-8 (an old log in another charset) costs the report nothing.
  std::ofstream(FInstall.LogFolder() + "/Postilla.log", std::ios::binary) << "Çalışma tamam\xff\r\nikinci\r\n";

  const ProgramResult json = Admin({"status", "--json"});
  EXPECT_EQ(json.ExitCode, 1) << "a database out of reach fails the command";
  const nlohmann::json report = nlohmann::json::parse(json.Stdout);
  // firma1 stands before kayip both in the order they were added and by name, so the fixed
  // positions 0 and 1 used below hold for either order.
  ASSERT_EQ(report["veritabanlari"].size(), 2u) << json.Stdout;
  const nlohmann::json& firma1 = report["veritabanlari"][0];
  EXPECT_EQ(firma1["belirsiz"], 2);
  // Row 2 was queued an hour before row 1, so the answer comes from the time and not from the id.
  EXPECT_EQ(firma1["en_eski_bekleyen"]["id"], 2);
  EXPECT_EQ(firma1["isaretler"]["alisveris_sonrasi"], "2026-12-16 09:55:00");
  // The counts are gathered under "group/state" to make the comparison independent of the order in
  // the report. The seven rows fall into six pairs. Both messages in doubt appear under "Hata",
  // since they share durum 2 with the refused one; only the separate figure "belirsiz" tells them
  // apart.
  std::map<std::string, int64_t> counts;
  for (const nlohmann::json& row : firma1["kuyruk"])
    counts[row["grup_adi"].get<std::string>() + "/" + row["durum_adi"].get<std::string>()] = row["sayi"];
  EXPECT_EQ(counts, (std::map<std::string, int64_t>{{"Alışveriş/Beklemede", 2}, {"Alışveriş/Gönderildi", 1},
                                                    {"Alışveriş/Hata", 1}, {"Alışveriş/Rapor alındı", 1},
                                                    {"Doğum günü/Hata", 1}, {"Kayıtlı sorgu/Hata", 1}}));
  EXPECT_TRUE(report["veritabanlari"][1].contains("hata")) << json.Stdout;
  // JSON text must be valid UTF-8, and the library throws by default when it is asked to write a
  // stray byte. The 0xFF is therefore replaced by U+FFFD, and the carriage return of the log's
  // line end is removed.
  EXPECT_EQ(report["son_calisma"]["ilk_satir"], "Çalışma tamam\uFFFD");
  EXPECT_EQ(report["son_calisma"]["satirlar"], nlohmann::json({"Çalışma tamam\uFFFD", "ikinci"}));
  EXPECT_EQ(report["sonuc"], "dikkat");

  // Only firma1 is asked for, so the unreachable database plays no part and status 1 has to come
  // from the rows in doubt and the log.
  const ProgramResult text = Admin({"status", "firma1"});
  EXPECT_EQ(text.ExitCode, 1) << "rows in doubt and a log with lines ask for a look";
  for (const char* expected : {"Belirsiz: 2 mesaj", "requeue firma1 --in-doubt", "En eski bekleyen: id 2",
                               "Çalışma tamam", "  ikinci\n", "Sonuç: DİKKAT"})
    EXPECT_NE(text.Stdout.find(expected), std::string::npos) << expected << "\n" << text.Stdout;
}

// The verdict follows the last run: a login refused on one database shows in its delivery
// line and asks for a look, with exit status 1; a clean run is "tamam" with exit status 0.
TEST_F(AdminTool, StatusVerdictSeesEveryLineOfTheLastRun) {
  // The simulated gateway accepts only the password "gizli", while the database is given "yanlis".
  // The login is refused, although every other part of the run works.
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  FInstall.UseGateway(sim.HostPort());
  FInstall.AddBusinessDb("firma1");
  RunSql(FInstall.DbPath("firma1"),
         "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi, sms_sayisi) "
         "VALUES (8, '05320000001', 'merhaba', 0, 1, '2026-12-16 09:00:00.000', 1);"
         "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, sms_tipi) "
         "VALUES ('magaza', 'yanlis', 'CG1', 'JOB7', 'NVQ', 0);");
  EXPECT_EQ(Admin({"status", "--json"}).ExitCode, 1) << "no run yet";

  // The run itself ends with 0 despite the refused login. Its exit status therefore does not tell
  // that nothing was delivered; that is found only in the log, which the status command reads.
  ASSERT_EQ(FInstall.Run("2026-12-16 10:00:00").ExitCode, 0);
  const ProgramResult refused = Admin({"status", "--json"});
  EXPECT_EQ(refused.ExitCode, 1);
  nlohmann::json report = nlohmann::json::parse(refused.Stdout);
  EXPECT_EQ(report["sonuc"], "dikkat");
  ASSERT_GE(report["son_calisma"]["satirlar"].size(), 2u) << refused.Stdout;
  // The first line of the log is blank and the trouble stands in the second, which starts with the
  // database's name. A verdict drawn from the first line alone would call this run good.
  EXPECT_EQ(report["son_calisma"]["satirlar"][0], "");
  EXPECT_EQ(report["son_calisma"]["satirlar"][1].get<std::string>().rfind("firma1", 0), 0u) << refused.Stdout;
  EXPECT_EQ(report["veritabanlari"][0]["son_calisan"]["program"], "postilla");
  EXPECT_FALSE(report["veritabanlari"][0]["son_calisan"]["baslangic"].is_null());

  // Only the password is corrected, and the same queue is run again a minute later. The verdict
  // must then follow the new run and no longer be held down by the earlier one.
  RunSql(FInstall.DbPath("firma1"), "UPDATE tbQZNSMSAyarlari SET parola = 'gizli';");
  ASSERT_EQ(FInstall.Run("2026-12-16 10:01:00").ExitCode, 0);
  const ProgramResult clean = Admin({"status"});
  EXPECT_EQ(clean.ExitCode, 0) << clean.Stdout << clean.Stderr;
  EXPECT_NE(clean.Stdout.find("Sonuç: tamam"), std::string::npos) << clean.Stdout;
  EXPECT_NE(clean.Stdout.find("Son çalışan: postilla"), std::string::npos) << clean.Stdout;
}

// The log folder Settings.xml names is where a run writes its log and where the tool looks,
// whatever the shell's environment; NVQ_LOG_DIR still overrides it for one shell.
TEST_F(AdminTool, RunAndToolFindTheLogFolderInTheSettings) {
  FInstall.AddBusinessDb("firma1");
  FInstall.WriteSettings("<GunlukKlasoru>gunluk</GunlukKlasoru>" + PostillaInstall::ControlVeriTabani());
  const std::string named = FInstall.ProgramFolder() + "/gunluk/Postilla.log";
  // Calls the program directly because Admin always sets NVQ_LOG_DIR to the installation's folder,
  // and here the value of that variable is what is being tested. Only the part of the report about
  // the last run is returned.
  const auto status = [&](const std::string& AShellLogDir) {
    const ProgramResult result =
        RunProgram({std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings", FInstall.SettingsPath(),
                    "status", "--json"},
                   {{"NVQ_LOG_DIR", AShellLogDir}});
    return nlohmann::json::parse(result.Stdout)["son_calisma"];
  };
  ASSERT_EQ(RunProgram({FInstall.ProgramFolder() + "/postilla"}, {{"NVQ_LOG_DIR", ""}}).ExitCode, 0);
  EXPECT_TRUE(FileExists(named));
  EXPECT_EQ(status("")["dosya"], named);

  TempFolder shell;
  // The settings still name the other folder, so this shows which of the two wins. The run and the
  // tool are given the same variable, as two commands typed in one shell would be.
  ASSERT_EQ(RunProgram({FInstall.ProgramFolder() + "/postilla"}, {{"NVQ_LOG_DIR", shell.Path()}}).ExitCode, 0);
  EXPECT_TRUE(FileExists(shell.File("Postilla.log")));
  EXPECT_EQ(status(shell.Path())["dosya"], shell.File("Postilla.log"));
}

// Requeue puts back exactly the rows chosen, after asking, never one that was sent or
// reported; a run then sends each of them once.
TEST_F(AdminTool, RequeuedRowsAreSentOnceByTheNextRun) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  FInstall.UseGateway(sim.HostPort());
  FInstall.AddBusinessDb("firma1");
  FillQueue("firma1");
  RunSql(FInstall.DbPath("firma1"),
         "UPDATE tbQZNListe SET durum = 3 WHERE durum = 0;"  // nothing else waiting
         "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, sms_tipi) "
         "VALUES ('magaza', 'gizli', 'CG1', 'JOB7', 'NVQ', 0);");

  {
    // The program's schema is completed before the first dump; otherwise a table or column added
    // by a later command would look like a change made by a refused requeue.
    auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), FClock);
    connection->Connect();
    EnsureProgramSchema(*connection);  // as any run leaves the database
  }
  const std::string before = Dump("firma1");
  struct Refused {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    const char* says;  // on standard error, or on standard output for a declined question
  };
  // Status 2 is for requests that are incomplete or contradict each other, 1 for rows that may not
  // be put back: row 4 is in doubt and needs --in-doubt to say so, rows 3 and 7 were already sent
  // or reported. Declining the question ends with 0, so only the dump afterwards proves that
  // nothing was done.
  const Refused refused[] = {
      {{"requeue", "firma1"}, "", 2, "Hangi mesajlar?"},
      {{"requeue", "firma1", "--ids", "4", "--group", "8", "--since", "2026-12-16"}, "", 2, "birlikte verilemez"},
      {{"requeue", "firma1", "--ids", "4"}, "", 1, "yalnız --in-doubt ile"},  // in doubt
      {{"requeue", "firma1", "--group", "Alışveriş"}, "", 2, "birlikte"},
      {{"requeue", "firma1", "--group", "Kampanya", "--since", "2026-12-16"}, "", 2, "Gruplar: 1 Harici"},
      {{"requeue", "firma1", "--ids", "3,7"}, "", 1, "durum 2"},  // sent and reported
      {{"requeue", "firma1", "--in-doubt"}, "hayır\n", 0, "Vazgeçildi"},
      {{"requeue", "firma1", "--in-doubt"}, "", 2, "--yes"},  // nobody to answer
  };
  for (const Refused& r : refused) {
    const ProgramResult result = Admin(r.args, r.input);
    EXPECT_EQ(result.ExitCode, r.exitCode) << r.args.back();
    EXPECT_NE((result.Stderr + result.Stdout).find(r.says), std::string::npos) << result.Stderr << result.Stdout;
  }
  EXPECT_EQ(Dump("firma1"), before) << "nothing changed by a refused or declined requeue";
  {
    // A postilla run holds the database's lease: the requeue is refused, whatever this shell's
    // log folder (here one that cannot even be made).
    const TDatabaseLease run(db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), FClock),
                             {}, "postilla");
    // Taken while the lease is held and not reused from above, because holding a lease may itself
    // leave a trace in the database.
    const std::string held = Dump("firma1");
    const TempFolder elsewhere;
    WriteFile(elsewhere.File("log"), "bir dosya");
    // Started directly to give it a log folder different from the installation's. The folder is in
    // fact a plain file, so the refusal can only rest on the lease in the database and not on
    // something found in the log folder.
    const ProgramResult result =
        RunProgram({std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings", FInstall.SettingsPath(),
                    "requeue", "firma1", "--in-doubt", "--yes"},
                   {{"NVQ_LOG_DIR", elsewhere.File("log")}});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Stderr.find("firma1: veri tabanında şu anda başka bir çalışan var (postilla, makine "),
              std::string::npos)
        << result.Stderr;
    EXPECT_EQ(Dump("firma1"), held) << "nothing changed by a requeue refused for a run";
  }

  // The lease ended with the block above, so the same rows can now be put back. These are rows 4
  // and 5, of two different groups, which --in-doubt selects without naming either.
  const ProgramResult requeue = Admin({"requeue", "firma1", "--in-doubt"}, "evet\n");
  ASSERT_EQ(requeue.ExitCode, 0) << requeue.Stderr;
  EXPECT_NE(requeue.Stdout.find("2 mesaj yeniden kuyruğa alındı"), std::string::npos) << requeue.Stdout;
  // The second run is what shows "once": it would send again a message that the first one had left
  // waiting.
  for (int run = 0; run < 2; ++run) ASSERT_EQ(FInstall.Run("2026-12-16 10:00:00").ExitCode, 0);
  // A multiset keeps repeated texts, so a message that arrived twice would make the comparison
  // fail; a plain set would hide it.
  std::multiset<std::string> sent;
  for (const SimMessage& message : sim.State().messages) sent.insert(message.text);
  EXPECT_EQ(sent, (std::multiset<std::string>{"belirsiz bir", "belirsiz iki"}));
  // Rows 4 and 5 end at 3, while row 3 stays at 1 and the refused row 6 at 2, as neither was
  // chosen. Rows 1, 2 and 7 were at 3 before the requeue. The inner ORDER BY gives the ids their
  // order in the joined text.
  EXPECT_EQ(Scalar("firma1", "SELECT group_concat(id || ':' || durum, ' ') FROM (SELECT * FROM tbQZNListe ORDER BY id)"),
            "1:3 2:3 3:1 4:3 5:3 6:2 7:3");

  // With --yes no answer is needed. Row 6 must come back as if new: its earlier text "Geçersiz
  // numara" and its report number -3 are both cleared to NULL, which coalesce shows as "-".
  const ProgramResult byGroup = Admin({"requeue", "firma1", "--group", "kayıtlı sorgu", "--since", "2026-12-16", "--yes"});
  EXPECT_EQ(byGroup.ExitCode, 0) << byGroup.Stderr;
  EXPECT_EQ(Scalar("firma1", "SELECT durum || '|' || coalesce(aciklama, '-') || '|' || coalesce(rapor_id, '-') "
                             "FROM tbQZNListe WHERE id = 6"),
            "0|-|-");
}

// The statistics count each day's messages by outcome; the chart, rendered as a browser would
// draw it, has one stacked bar a day in the outcome colours.
TEST_F(AdminTool, StatsCountOutcomesByDayAndDrawThemAsStackedBars) {
  FInstall.AddBusinessDb("firma1");
  FillQueue("firma1");
  // Messages held back for lack of consent lie in a table of their own. Two belong to group 8 and
  // one to group 4 on 16 December; the fourth is from 1 December and falls outside the three days
  // 14, 15 and 16, so it may not be counted.
  RunSql(FInstall.DbPath("firma1"),
         "INSERT INTO tbQZNIzinsizMesaj (mesaj_grubu, gsm, kayit_tarihi) VALUES "
         "(8, '05320000008', '2026-12-16 09:10:00.000'), (8, '05320000009', '2026-12-16 09:20:00.000'),"
         "(4, '05320000010', '2026-12-16 00:05:00.000'), (4, '05320000011', '2026-12-01 00:05:00.000');");
  const std::string svg = FInstall.Root() + "/istatistik.svg";
  const ProgramResult stats = Admin({"stats", "firma1", "--days", "3", "--svg", svg}, "", "2026-12-16 10:00:00");
  ASSERT_EQ(stats.ExitCode, 0) << stats.Stderr;
  // Day, group, then delivered, not delivered, awaiting a report, refused, in doubt, waiting.
  std::string squeezed;  // the table with each run of blanks as one
  for (const char c : stats.Stdout)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  // Each line: messages and the parts they take, the outcomes, then the commercial messages
  // held back for lack of consent.
  for (const char* line : {"2026-12-14 Alışveriş 1 1 1 0 0 0 0 0 0\n",
                           "2026-12-15 Doğum günü 1 1 0 0 0 0 1 0 0\n",
                           "2026-12-16 Alışveriş 4 7 0 0 1 0 1 2 2\n",
                           "2026-12-16 Doğum günü 0 0 0 0 0 0 0 0 1\n",
                           "2026-12-16 Kayıtlı sorgu 1 1 0 0 0 1 0 0 0\n"})
    EXPECT_NE(squeezed.find(line), std::string::npos) << line << "\n" << stats.Stdout;

  // The same picture whatever the locale's decimal separator; split by group when asked.
  const admin::TChartLayout layout(3, 5);
  // SVG needs a point in its numbers whatever the locale, while Turkish formatting writes a comma.
  // Coordinates written as "12,5" would shift or break the drawing, which the colours read below
  // would reveal.
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Started directly because LC_ALL has to be set along with the fake clock. Each call
    // overwrites the same SVG file, so what is read from it afterwards belongs to the latest call.
    const auto chart = [&](const std::vector<std::string>& AExtra) {
      std::vector<std::string> args = {std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings",
                                       FInstall.SettingsPath(), "stats", "firma1", "--days", "3",
                                       "--svg", svg};
      args.insert(args.end(), AExtra.begin(), AExtra.end());
      const ProgramResult result = RunProgram(
          args, WithFakeClock("2026-12-16 10:00:00", {{"NVQ_LOG_DIR", FInstall.LogFolder()},
                                                      {"LC_ALL", locale}}));
      EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
      return Rendered(svg, FInstall.Root(), locale);
    };
    const TPicture picture = chart({});
    // The layout was made for three days and a largest total of five, which is the 16th: four
    // messages of group 8 and one of group 2. The program has to arrive at the same size from the
    // data.
    EXPECT_EQ(picture.Width, layout.Width());
    EXPECT_EQ(picture.Height, layout.Height());
    // Picks the colour at the middle of a day's bar, at a height given in messages. Values such as
    // 0.5 lie in the middle of a one-message section, away from the edges where neighbouring
    // colours may blend.
    const auto at = [&](const TPicture& APicture, size_t ADay, double AValue) {
      return APicture.ColorAt(layout.BarX(ADay) + admin::TChartLayout::kBarWidth / 2.0, layout.Y(AValue));
    };
    EXPECT_EQ(at(picture, 0, 0.5), "#2e7d32");  // delivered
    EXPECT_EQ(at(picture, 1, 0.5), "#6a1b9a");  // in doubt
    EXPECT_EQ(at(picture, 1, 3.5), "#ffffff");  // above the bar
    // The last day stacks, from the bottom, one awaiting a report (0 to 1), one refused (1 to 2),
    // one in doubt (2 to 3) and two waiting (3 to 5). The heights probed are the middles of these
    // sections.
    EXPECT_EQ(at(picture, 2, 0.5), "#1565c0");  // awaiting a report
    EXPECT_EQ(at(picture, 2, 1.5), "#c62828");  // refused
    EXPECT_EQ(at(picture, 2, 2.5), "#6a1b9a");  // in doubt
    EXPECT_EQ(at(picture, 2, 4.0), "#9e9e9e");  // waiting
    const std::string text = ReadFile(svg);
    EXPECT_NE(text.find(">mesaj sayısı</text>"), std::string::npos) << "the value axis is titled";
    EXPECT_NE(text.find("font-size=\"10\">5</text>"), std::string::npos) << "the day's total on its bar";

    // The same figures are stacked by group. On the last day the stored query fills 0 to 1 and the
    // purchases 1 to 5. The birthday group has only a message held back that day, which is not
    // drawn, so 5.5 is already background.
    const TPicture byGroup = chart({"--by-group"});
    EXPECT_EQ(at(byGroup, 0, 0.5), "#ef6c00");  // after purchase
    EXPECT_EQ(at(byGroup, 1, 0.5), "#2e7d32");  // birthday
    EXPECT_EQ(at(byGroup, 2, 0.5), "#1565c0");  // stored query
    EXPECT_EQ(at(byGroup, 2, 3.0), "#ef6c00");  // after purchase
    EXPECT_EQ(at(byGroup, 2, 5.5), "#ffffff");
  }

  EXPECT_EQ(Admin({"stats", "firma1", "--days", "0"}).ExitCode, 2);
}

// A stored query is checked against the database before it is stored; a run in its minute
// then messages its rows.
TEST_F(AdminTool, StoredQueriesAreCheckedAddedListedAndRemoved) {
  FInstall.AddBusinessDb("firma1");
  RunSql(FInstall.DbPath("firma1"), "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
                                    "(1, 'Şükrü', 'Güneş', '05321234567'), (2, 'Can', 'Öz', '05329876543');");
  // The parameter :kim is given the value 1, so of the two customers only Şükrü is found. The
  // second one is there to show that the parameter really reaches the query.
  const std::string definition = FInstall.Root() + "/sorgu.xml";
  WriteFile(definition, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<OzelSorgu><SorguAdi>Tek müşteri</SorguAdi>"
                        "<Sorgu>SELECT sAdi AS ad, sGSM AS telefon FROM tbMusteri WHERE nMusteriID = :kim</Sorgu>"
                        "<Parametre><Adi>kim</Adi><Value>1</Value></Parametre></OzelSorgu>\n");
  // The Sorgu element is never closed, so the file is not well-formed XML and cannot be read as a
  // definition.
  const std::string broken = FInstall.Root() + "/bozuk.xml";
  WriteFile(broken, "<OzelSorgu><Sorgu>SELECT 1</OzelSorgu>");
  {
    auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), FClock);
    connection->Connect();
    EnsureProgramSchema(*connection);  // as any run leaves the database
  }
  const std::string before = Dump("firma1");
  struct Refused {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // Status 2 is for arguments wrong in themselves, here the time and the kind. Status 1 is for
  // what shows only on looking further: a phone column or a placeholder the query's result does
  // not have, a definition that cannot be read, or a number not in the list.
  const Refused refused[] = {
      {{"query", "add", "firma1", definition, "--time", "10:00", "--message", "x", "--phone-column", "gsm"},
       1, "sütunlar: ad, telefon"},
      {{"query", "add", "firma1", broken, "--time", "10:00", "--message", "x", "--phone-column", "telefon"},
       1, "Tanım okunamadı"},
      {{"query", "add", "firma1", definition, "--time", "25:00", "--message", "x", "--phone-column", "telefon"},
       2, "SS:DD"},
      {{"query", "remove", "firma1", "9"}, 1, "9 numaralı sorgu yok"},
      {{"query", "add", "firma1", definition, "--time", "10:00", "--message", "Merhaba {{ad}} {{soyad}}",
        "--phone-column", "telefon"},
       1, "Mesajdaki {{soyad}} sorgunun sonucunda sütun olarak yok"},
      {{"query", "add", "firma1", definition, "--time", "10:00", "--message", "x", "--phone-column",
        "telefon", "--kind", "reklam"},
       2, "ticari ya da bilgilendirme"},
  };
  for (const Refused& r : refused) {
    const ProgramResult result = Admin(r.args);
    EXPECT_EQ(result.ExitCode, r.exitCode) << r.says;
    EXPECT_NE(result.Stderr.find(r.says), std::string::npos) << result.Stderr;
  }
  EXPECT_EQ(Dump("firma1"), before);

  const ProgramResult add = Admin({"query", "add", "firma1", definition, "--time", "10:00", "--message",
                                   "Merhaba {{ad}}", "--phone-column", "telefon"});
  ASSERT_EQ(add.ExitCode, 0) << add.Stderr;
  // The number 1 is that of the query just added, the first in a fresh table; the refused attempts
  // before it have used up none.
  ASSERT_EQ(Admin({"query", "kind", "firma1", "1", "bilgilendirme"}).ExitCode, 0);
  const ProgramResult list = Admin({"query", "list", "firma1"});
  for (const char* expected : {"Tek müşteri", "10:00", "telefon", "bilgilendirme", "Merhaba {{ad}}"})
    EXPECT_NE(list.Stdout.find(expected), std::string::npos) << expected << "\n" << list.Stdout;

  // Five seconds past the hour, so the query is due during the whole minute of its set time and
  // not only at its first second.
  ASSERT_EQ(FInstall.Run("2026-12-16 10:00:05").ExitCode, 0);
  EXPECT_EQ(Scalar("firma1", "SELECT group_concat(gsm || '|' || mesaj) FROM tbQZNListe"),
            "05321234567|Merhaba Şükrü");
  EXPECT_EQ(Admin({"query", "remove", "firma1", "1"}).ExitCode, 0);
  EXPECT_EQ(Scalar("firma1", "SELECT COUNT(*) FROM tbQZNSorguListesi"), "0");
}

// A manager and the stores he hears about go in and out together; a run at the summaries'
// set time then texts him the turnover of those stores.
TEST_F(AdminTool, ManagersOfStoreSummariesAreAddedListedAndRemoved) {
  FInstall.AddBusinessDb("firma1");
  RunSql(FInstall.DbPath("firma1"),
         "INSERT INTO tbDepoTipi (sDepoTipi, sAciklama) VALUES ('MGZ', 'Mağaza');"
         "INSERT INTO tbDepo (sDepo, sAciklama, sDepoTipi) VALUES ('KDK', 'Kadıköy', 'MGZ');"
         "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (1, 'A', 'B', '05321234567');"
         "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sMagaza, nGirisCikis, dteFaturaTarihi, "
         "dteKayitTarihi, lNetTutar, lToplamMiktar) VALUES (1, 1, 'KDK', 3, '2026-12-16 00:00:00.000', "
         "'2026-12-16 09:00:00.000', 100, 2);");
  // Taken before the refused commands. A store list of " , " contains no name once blanks are
  // trimmed and is a wrong argument (2), while removing a manager who does not exist is a valid
  // request that fails (1).
  const std::string before = Dump("firma1");
  EXPECT_EQ(Admin({"manager", "add", "firma1", "--phone", "05329998877", "--stores", " , "}).ExitCode, 2);
  EXPECT_EQ(Admin({"manager", "remove", "firma1", "5"}).ExitCode, 1);
  EXPECT_EQ(Dump("firma1"), before);

  // "kdk" is accepted for the ERP's KDK, so store codes are compared without regard to case. The
  // unknown YOK brings only a warning: both are stored, and the list shows them as typed.
  const ProgramResult add = Admin({"manager", "add", "firma1", "--phone", "05329998877", "--stores", "kdk, YOK"});
  ASSERT_EQ(add.ExitCode, 0) << add.Stderr;
  EXPECT_NE(add.Stderr.find("'YOK'"), std::string::npos) << "a store the ERP does not know is named";
  EXPECT_NE(Admin({"manager", "list", "firma1"}).Stdout.find("kdk, YOK"), std::string::npos);

  // Unlike the other triggers above, this one is switched on without a template. The first set
  // time is 10:00, and the run five seconds later falls within that minute.
  ASSERT_EQ(Admin({"trigger", "set", "firma1", "store-summaries", "aktif=on", "net_satis_gonder=on",
                   "gonderme_tipi=1", "saat1_aktif=on", "saat1_saat=10:00"}).ExitCode, 0);
  ASSERT_EQ(FInstall.Run("2026-12-16 10:00:05").ExitCode, 0);
  const std::string summary = Scalar("firma1", "SELECT gsm || '|' || mesaj FROM tbQZNListe");
  EXPECT_EQ(summary.rfind("05329998877|Depo: kdk; Ciro: 100", 0), 0u) << summary;  // separators: the locale's
  // The last eight characters, "; Net: 2", are the quantity of the one sale. Beginning and end are
  // compared separately because the decimals of the amount between them depend on the locale.
  EXPECT_EQ(summary.substr(summary.size() - 8), "; Net: 2") << summary;

  EXPECT_EQ(Admin({"manager", "remove", "firma1", "1"}).ExitCode, 0);
  // Both tables are counted, since removing a manager without his store rows would leave entries
  // that belong to nobody.
  EXPECT_EQ(Scalar("firma1", "SELECT (SELECT COUNT(*) FROM tbQZNYetkiliKullanici) || '|' || "
                             "(SELECT COUNT(*) FROM tbQZNYetkiliKullaniciDepo)"),
            "0|0");
}

}  // namespace
}  // namespace nvq::test
