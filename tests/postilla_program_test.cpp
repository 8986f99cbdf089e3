// The real postilla program against embedded databases in a temporary installation:
// the 1 January stop, the run log, the settings file's failures and the single-run lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "db/sqlite_connection.h"
#include "platform/code_page.h"
#include "tests/support/business_db.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {
namespace {

// Every test builds a temporary installation, runs the program as a separate process and judges it
// from outside: exit code, run log, standard error and the rows of tbQZNSonKontrol. That table is
// the trace of work done, with no row in a fresh business database and one after a normal run.
// Databases, settings and old logs must be in place before the run starts. Runs that cannot do
// their work still exit with 0 and tell the reason in words; only refused arguments give 2.
constexpr const char* kNoConnection = "Veri tabanı bağlantısı yapılamadı: ";

// Counts the marks over a connection of its own, opened after the program has ended.
int MarkRows(const PostillaInstall& install, const std::string& db) {
  // The rows are read after the lambda has ended and its connection is gone, so a ResultSet must
  // hold its data by itself. Inside, the clock is declared before the connection so that it
  // outlives it.
  db::ResultSet rows = [&] {
    FixedClock clock(DateTime{});
    auto c = db::MakeConnection(db::SqliteSettings(install.DataFolder(), db), clock);
    c->Connect();
    return c->Query("SELECT COUNT(*) AS n FROM tbQZNSonKontrol");
  }();
  return static_cast<int>(rows.AsInteger("n"));
}

TEST(PostillaProgram, StopsOnFirstOfJanuaryWithoutTouchingDatabases) {
  PostillaInstall install;
  install.AddBusinessDb("firma1");
  const ProgramResult run = install.Run("2027-01-01 10:00:00");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(install.LogText(), "Yılın ilk günü olduğu için işlem iptal edildi\r\n");
  EXPECT_EQ(MarkRows(install, "firma1"), 0);
}

TEST(PostillaProgram, OrdinaryDaysRunAndLeaveOneEmptyLine) {
  // The two neighbours of 1 January, to show that the stop covers that day alone. Each day gets a
  // new installation, which is why the mark count is 1 both times.
  for (const char* day : {"2027-01-02 10:00:00", "2026-12-31 23:00:00"}) {
    PostillaInstall install;
    install.AddBusinessDb("firma1");
    std::filesystem::create_directories(install.LogFolder());
    // Old log content that the run has to replace: the expected log is just the line break,
    // without this text.
    WriteFile(install.LogFolder() + "/Postilla.log", "eski");
    const ProgramResult run = install.Run(day);
    EXPECT_EQ(run.ExitCode, 0) << day;
    EXPECT_EQ(install.LogText(), "\r\n") << day;
    EXPECT_EQ(MarkRows(install, "firma1"), 1) << day;
  }
}

TEST(PostillaProgram, SettingsFileFailuresAreLoggedAndTheRunEndsNormally) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file at all
    const char* expectedText;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "Ayar dosyası açılamadı"},
      {"malformed", "<Ayarlar><VeriTabani>", "Ayar dosyası okunamadı"},
      // Parser errors name the line and say what is wrong in Turkish.
      {"unclosed tag", "<?xml version=\"1.0\"?>\n<Ayarlar>\n  <VeriTabani>\n    <Sunucu>x</Sunucu>\n</Ayarlar>\n",
       "satır 5): kapanış etiketi açılış etiketine uymuyor ya da bir etiket kapatılmamış"},
      // Saved as windows-1254 while declaring UTF-8: "Şube" in its one-byte form on line 3.
      {"bytes not in the declared encoding",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ayarlar>\n<VeriTabani><Sunucu>sqlite:\xDE" "ube</Sunucu>"
       "</VeriTabani>\n</Ayarlar>\n",
       "satır 3): baytlar bildirilen UTF-8 kodlamasına uymuyor"},
      {"bytes not in a declared code page", "<?xml version=\"1.0\" encoding=\"windows-1254\"?>\n<Ayarlar>\n"
       "<VeriTabani><Sunucu>\x81</Sunucu></VeriTabani>\n</Ayarlar>\n",
       "satır 3): baytlar bildirilen 'windows-1254' kodlamasına uymuyor"},
      {"wrong root", "<Settings><VeriTabani/></Settings>", "'Ayarlar' değil"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"klingon-7\"?><Ayarlar/>", "klingon-7"},
  };
  for (const Case& c : cases) {
    PostillaInstall install;
    install.AddBusinessDb("firma1");
    // Removed first, so that the case without content really has no file.
    unlink(install.SettingsPath().c_str());
    if (c.content) WriteFile(install.SettingsPath(), *c.content);
    const ProgramResult run = install.Run();
    EXPECT_EQ(run.ExitCode, 0) << c.name;
    const std::string log = install.LogText();
    // rfind with position 0 tests whether the text starts with the prefix.
    EXPECT_EQ(log.rfind(kNoConnection, 0), 0u) << c.name << ": " << log;
    EXPECT_NE(log.find(c.expectedText), std::string::npos) << c.name << ": " << log;
    // The settings say where the control database is, so without them no business database may be
    // reached.
    EXPECT_EQ(MarkRows(install, "firma1"), 0) << c.name;
    // Said on standard error too, in one line, for whoever started it by hand.
    EXPECT_EQ(run.Stderr.rfind("postilla: çalışma başlayamadı, ayar dosyası okunamadı: ", 0), 0u) << run.Stderr;
    EXPECT_NE(run.Stderr.find(c.expectedText), std::string::npos) << run.Stderr;
    // The first line break must also be the last character, which means exactly one line. An empty
    // text would pass this comparison too, but the prefix check above has already ruled that out.
    EXPECT_EQ(run.Stderr.find('\n'), run.Stderr.size() - 1) << run.Stderr;
  }
}

// A numeric setting that cannot be used is named in the run log with the value used instead;
// the run itself goes on.
TEST(PostillaProgram, UnusableNumericSettingsAreNamedInTheRunLog) {
  PostillaInstall install;
  install.AddBusinessDb("firma1");
  // One value is not a number and the other is a number that is not accepted, so both kinds of
  // refusal are covered.
  install.UseGateway("127.0.0.1:1", "<PaketBoyutu>abc</PaketBoyutu><ZamanAsimi>0</ZamanAsimi>");
  EXPECT_EQ(install.Run().ExitCode, 0);
  const std::string log = install.LogText();
  // The log opens with the empty line of an ordinary run, and the complaints about settings come
  // after it.
  EXPECT_EQ(log.rfind("\r\n", 0), 0u) << "the triggers ran: " << log;
  // The first text is checked in full, with range and substitute value; the second only up to the
  // refusal, so its range and substitute are not fixed here.
  for (const char* line : {"Ayar dosyası: Gateway/PaketBoyutu değeri 'abc' kullanılamaz (1 ile 100000 arasında "
                           "bir tam sayı olmalı); 1000 kullanıldı\r\n",
                           "Ayar dosyası: Gateway/ZamanAsimi değeri '0' kullanılamaz"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(MarkRows(install, "firma1"), 1);
}

// The declaration decides: "KOÇ’UN" in windows-1254 bytes is also valid UTF-8 ("KOǒUN"), and
// a file without a declaration that is not UTF-8 is read in the Turkish Windows code page.
TEST(PostillaProgram, ReadsSettingsInAnEightBitCodePage) {
  for (const std::string& declaration :
       {std::string("<?xml version=\"1.0\" encoding=\"windows-1254\"?>"), std::string()}) {
    for (const std::string& folder : {std::string("KOÇ’UN"), std::string("Şükrü")}) {
      PostillaInstall install;
      install.AddBusinessDb("firma1");
      // The folder name itself is the probe: the control database is found only if the settings
      // are decoded to exactly this name. Read as UTF-8, KOÇ’UN would become KOǒUN, a folder that
      // does not exist.
      std::filesystem::create_directory(install.ProgramFolder() + "/" + folder);
      std::filesystem::copy_file(install.ControlDb(),
                                 install.ProgramFolder() + "/" + folder + "/kontrol.db");
      const std::string xml = declaration + "<Ayarlar><VeriTabani><Sunucu>sqlite:" + folder +
                              "</Sunucu><VeriTabaniAdi>kontrol</VeriTabaniAdi></VeriTabani>"
                              "</Ayarlar>";
      const bool readableAsUtf8 = folder == "KOÇ’UN";
      // Three of the four combinations run. Without a declaration the bytes of KOÇ’UN pass as
      // UTF-8 and the fallback is not used, whereas those of Şükrü do not pass and are read as
      // windows-1254.
      if (declaration.empty() && readableAsUtf8) continue;  // without a declaration it is UTF-8
      // The whole file is converted, whether or not it declares its encoding.
      WriteFile(install.SettingsPath(), *ConvertCharset(xml, "UTF-8", "CP1254"));
      EXPECT_EQ(install.Run().ExitCode, 0);
      EXPECT_EQ(install.LogText(), "\r\n") << folder << declaration;
      EXPECT_EQ(MarkRows(install, "firma1"), 1) << folder << declaration;
    }
  }
}

TEST(PostillaProgram, NoPasswordReachesTheLog) {
  PostillaInstall install;
  // The semicolon and the brace have a meaning of their own in connection strings, where they
  // could split the password in an error text. The checks below therefore look for its first part
  // only, which also catches a partial leak.
  const std::string secret = "Gizli;Parola}42";
  // The address is a host and port on this machine where the connection is expected to fail, so
  // that an error text is produced.
  install.WriteSettings("<VeriTabani><Sunucu>127.0.0.1,1</Sunucu><KullaniciAdi>sa</KullaniciAdi>"
                        "<Parola>" + secret + "</Parola><VeriTabaniAdi>kontrol</VeriTabaniAdi></VeriTabani>");
  const ProgramResult run = install.Run();
  EXPECT_EQ(run.ExitCode, 0);
  const std::string log = install.LogText();
  // The failed connection must be in the log; otherwise the absence of the password would prove
  // nothing.
  EXPECT_EQ(log.rfind(kNoConnection, 0), 0u) << log;
  EXPECT_EQ(log.find("Gizli"), std::string::npos) << log;
  EXPECT_EQ(run.Stderr.rfind("postilla: çalışma başlayamadı, kontrol veri tabanına bağlanılamadı: ", 0), 0u)
      << run.Stderr;
  EXPECT_EQ(run.Stderr.find("Gizli"), std::string::npos) << run.Stderr;
  EXPECT_EQ(run.Stderr.find('\n'), run.Stderr.size() - 1) << run.Stderr;
}

// Asked for help or its version it answers and runs nothing; an argument it does not know is
// refused before anything is touched. A run that starts well says nothing on standard error.
TEST(PostillaProgram, AnswersHelpAndVersionWithoutRunning) {
  PostillaInstall install;
  install.AddBusinessDb("firma1");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* stdoutHas;
    const char* stderrHas;
  };
  // Help is given only when it is the sole argument: with another word after it the call is
  // refused with 2, and the message repeats all the arguments.
  const Case cases[] = {
      {{"--help"}, 0, "Kullanım: postilla [--help | --version]", ""},
      {{"--version"}, 0, "postilla 1.", ""},
      {{"--yardim"}, 2, "", "anlaşılmayan bağımsız değişken: --yardim"},
      {{"--help", "fazla"}, 2, "", "--help fazla"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {install.ProgramFolder() + "/postilla"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Started directly because arguments are needed. The log folder is still passed on, so a run
    // started by mistake would leave its trace where the checks look.
    const ProgramResult result = RunProgram(args, {{"NVQ_LOG_DIR", install.LogFolder()}});
    EXPECT_EQ(result.ExitCode, c.exitCode) << c.args[0];
    EXPECT_NE(result.Stdout.find(c.stdoutHas), std::string::npos) << result.Stdout;
    EXPECT_NE(result.Stderr.find(c.stderrHas), std::string::npos) << result.Stderr;
    // This holds only while nothing has run in this installation, so the ordinary run has to come
    // after the loop.
    EXPECT_FALSE(FileExists(install.LogFolder())) << c.args[0] << ": nothing run, no log";
    EXPECT_EQ(MarkRows(install, "firma1"), 0) << c.args[0];
  }
  // The same installation then runs normally, which shows that the zero marks above came from the
  // arguments and not from a broken setup.
  const ProgramResult run = install.Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stderr, "");
  EXPECT_EQ(MarkRows(install, "firma1"), 1);
}

TEST(PostillaProgram, UncreatableLogFolderStillEndsNormally) {
  PostillaInstall install;
  // A plain file stands where a parent folder is needed. Creating a folder below it fails for
  // every user, root included, which a test based on permissions could not promise.
  WriteFile(install.Root() + "/plain-file", "x");
  const ProgramResult run =
      RunProgram({install.ProgramFolder() + "/postilla"}, {{"NVQ_LOG_DIR", install.Root() + "/plain-file/log"}});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_FALSE(FileExists(install.Root() + "/plain-file/log"));
}

TEST(PostillaProgram, SecondRunWhileOneRunsEndsAtOnceAndTouchesNothing) {
  PostillaInstall install;
  install.AddBusinessDb("firma1");
  std::filesystem::create_directories(install.LogFolder());
  WriteFile(install.LogFolder() + "/Postilla.log", "çalışan kaydı");
  // The test plays the running program by holding the lock file in the log folder. An flock
  // belongs to this opening of the file, so another process that opens it for itself is turned
  // away.
  const int held = open((install.LogFolder() + "/Postilla.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const ProgramResult run = install.Run();
  // Closing gives up the lock, so it must wait until the second run has ended.
  close(held);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Stderr.find("başka bir postilla çalışıyor"), std::string::npos) << run.Stderr;
  // An ordinary run replaces the old log, so the lock has to be tried before the log is opened for
  // writing; otherwise the second run would wipe the record of the first.
  EXPECT_EQ(install.LogText(), "çalışan kaydı");
  EXPECT_EQ(MarkRows(install, "firma1"), 0);
}

}  // namespace
}  // namespace nvq::test
