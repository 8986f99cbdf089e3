// The administrator's task commands through the real program, and the reading of
// Windows registry exports for "task import".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "launcher/reg_import.h"
#include "launcher/task.h"
#include "platform/utf16.h"
#include "tests/launcher_program_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

using test::RunRunvale;
using test::ReadFile;
using test::TempFolder;

// Runs the task commands as separate processes against a registry folder of the test's own, then
// reads the result back in this process with TRegistry and ReadTask(). What the tests check is
// therefore what reached the disk, not what the command claimed.
class TaskCommandTest : public ::testing::Test {
 protected:
  // NVQ_REGISTRY_DIR points the program at the temporary folder; without it the commands would
  // work on the registry of the machine that runs the tests.
  test::TRunResult Task(std::vector<std::string> AArguments) {
    AArguments.insert(AArguments.begin(), "task");
    // The system's error texts in the messages then read as this process reads them.
    return RunRunvale(AArguments, {{"NVQ_REGISTRY_DIR", folder_.File("registry")}, {"LC_ALL", "C"}});
  }
  // Opens the key with false, so that a task which was never stored fails the expectation instead
  // of being created by the look-up.
  TApplicationLaunch Stored(const std::string& AName) {
    TRegistry registry(folder_.File("registry"));
    EXPECT_TRUE(registry.OpenKey(std::string(kTaskListKey) + "\\" + AName, false));
    return ReadTask(registry, AName);
  }

  // Lives as long as the test. The store sits in its "registry" subfolder, next to the scripts and
  // export files that tests write.
  TempFolder folder_;
};

// Follows tasks through their whole life: empty list, add, read back, list, refused duplicate,
// remove, and a second remove that fails.
TEST_F(TaskCommandTest, AddListAndRemove) {
  EXPECT_EQ(Task({"list"}).Out, "Görev yok.\n");
  // The path goes in without quotes although it holds a blank. The command adds them before
  // storing, since a Windows command line would otherwise split at the blank.
  const test::TRunResult added =
      Task({"add", "Postilla", "--exe", "/opt/nvq sms/postilla", "--params", "-a \"b c\"", "--every-minutes", "1"});
  EXPECT_EQ(added.Status, 0) << added.Err;
  const TApplicationLaunch minute = Stored("Postilla");
  EXPECT_EQ(minute.Executable, "\"/opt/nvq sms/postilla\"") << "quoted for the Windows rules";
  EXPECT_EQ(minute.Params, "-a \"b c\"");
  EXPECT_EQ(minute.ApplicationTitle, "Postilla");
  EXPECT_EQ(minute.ScheduleType, stMinute);
  EXPECT_EQ(minute.Period, 1);
  EXPECT_EQ(minute.LastRunTime, 0.0) << "due at the next pass";
  EXPECT_FALSE(minute.WaitFor);

  // Also covers the --exe=value spelling, a title apart from the name, and a last run given by
  // hand.
  EXPECT_EQ(Task({"add", "Gunluk", "--exe=/bin/true", "--title", "Günlük iş", "--every-days", "1", "--at", "08:30",
                  "--wait", "--last-run", "2024-03-21 08:30:35"})
                .Status,
            0);
  const TApplicationLaunch day = Stored("Gunluk");
  EXPECT_EQ(day.ScheduleType, stDay);
  EXPECT_EQ(DateTime::FromOleDate(day.ScheduledTime).Hour(), 8);
  EXPECT_EQ(DateTime::FromOleDate(day.ScheduledTime).Minute(), 30);
  EXPECT_EQ(day.LastRunTime, DateTime::FromParts(2024, 3, 21, 8, 30, 35).ToOleDate());
  EXPECT_TRUE(day.WaitFor);

  const std::string list = Task({"list"}).Out;
  // The list is ordered by name and not by time of adding: Gunluk was added second but comes
  // first.
  EXPECT_LT(list.find("[Gunluk]"), list.find("[Postilla]"));
  // Last run 21 March at 08:30:35, every day at 08:30: the next run is 22 March at 08:30:00. The
  // seconds of the last run do not carry over, so the time does not drift from day to day.
  EXPECT_NE(list.find("  Zamanlama:       her 1 günde bir, saat 08:30\n  Son çalışma:     2024-03-21 08:30:35\n"
                      "  Sonraki çalışma: 2024-03-22 08:30:00 sonrasındaki ilk geçişte\n"),
            std::string::npos)
      << list;

  // Names are compared without regard to case, as registry keys are, so "postilla" collides with
  // "Postilla". The message repeats the name as typed. Status 1 stands for a command that was
  // understood but could not be done.
  const test::TRunResult again = Task({"add", "postilla", "--exe", "/bin/true", "--every-minutes", "5"});
  EXPECT_EQ(again.Status, 1);
  EXPECT_EQ(again.Err, "'postilla' adlı görev zaten var\n");
  EXPECT_EQ(Task({"remove", "Postilla"}).Status, 0);
  EXPECT_EQ(Task({"remove", "Postilla"}).Status, 1);
  EXPECT_EQ(Task({"list"}).Out.find("[Postilla]"), std::string::npos);
}

// Wrong arguments end with status 2, unlike the status 1 of a duplicate or missing task, and leave
// the store as it was.
TEST_F(TaskCommandTest, RefusesIncompleteOrContradictoryTasks) {
  // The two cases with a double quote in the path belong to the quoting seen above: the command
  // puts the quotes around a path itself, so a path that already holds one is refused, even when
  // it is quoted correctly.
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } cases[] = {
      {{"add"}, "Görev adı eksik"},
      {{"add", "T", "--every-minutes", "1"}, "--exe eksik"},
      {{"add", "T", "--exe", "/bin/true"}, "--every-minutes ya da --every-days verilmeli (yalnızca biri)"},
      {{"add", "T", "--exe", "/bin/true", "--every-days", "1"}, "--every-days ile --at SS:DD verilmeli"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "1", "--at", "08:00"}, "--at yalnızca --every-days ile kullanılır"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "-1"}, "--every-minutes 0 ile 2147483647 arasında"},
      {{"add", "T", "--exe", "/bin/true", "--every-days", "1", "--at", "25:00"}, "--at SS:DD biçiminde"},
      {{"add", "A\\B", "--exe", "/bin/true", "--every-minutes", "1"}, "Geçersiz görev adı"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "1", "--last-run", "yesterday"}, "--last-run"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "1", "--bogus"}, "Bilinmeyen seçenek: --bogus"},
      {{"add", "T", "--exe", "/opt/a\"b", "--every-minutes", "1"}, "Program yolu çift tırnak (\") içeremez: '/opt/a\"b'"},
      {{"add", "T", "--exe", "\"/opt/a b\"", "--every-minutes", "1"}, "Program yolu çift tırnak"},
      {{"frobnicate"}, "Bilinmeyen görev komutu: frobnicate"},
  };
  for (const auto& c : cases) {
    const test::TRunResult result = Task(c.Arguments);
    EXPECT_EQ(result.Status, 2) << c.Message;
    // Position 0 means that the error output starts with the message; what follows it, such as
    // further help, is left open.
    EXPECT_EQ(result.Err.find(c.Message), 0u) << result.Err;
  }
  EXPECT_EQ(Task({"list"}).Out, "Görev yok.\n") << "nothing half-written";
}

// Hours may have one digit, and dates may be written day first with dots as well as in ISO order.
// "1.2.2026" is 1 February: with a last run at 9:30 that day, the next one is on 2 February at
// 09:05.
TEST_F(TaskCommandTest, TakesTimesAndDatesAsPeopleWriteThem) {
  const struct {
    const char* At;
    const char* LastRun;
    const char* NextRun;
  } cases[] = {
      {"8:30", "16.12.2026 10:00", "2026-12-17 08:30:00.000"},
      {"08:30", "2026-12-16 10:00:00", "2026-12-17 08:30:00.000"},
      {"9:05", "1.2.2026 9:30", "2026-02-02 09:05:00.000"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case gets a name of its own, since a second task of the same name would be refused.
    const std::string name = "Gunluk" + std::to_string(++i);
    const test::TRunResult added = Task({"add", name, "--exe", "/bin/true", "--every-days", "1", "--at", c.At,
                                         "--last-run", c.LastRun});
    ASSERT_EQ(added.Status, 0) << added.Err;
    EXPECT_EQ(added.Err, "") << "no warning for a program that can start";
    EXPECT_EQ(NextRunTime(Stored(name)).ToIso(), c.NextRun) << c.At << " " << c.LastRun;
  }
}

// A program that is absent today may be installed tomorrow, so the command warns on the error
// output but still stores the task and ends with status 0.
TEST_F(TaskCommandTest, WarnsOfAProgramThatCannotStartButAddsTheTask) {
  const std::string notExecutable = folder_.File("script");
  // Written as an ordinary file without execute permission, which leads to EACCES rather than
  // ENOENT.
  test::WriteFile(notExecutable, "#!/bin/sh\n");
  // Paths are checked as files and quoted with the system's reason; a bare name is looked up in
  // PATH and has a message of its own. The strerror() texts match because Task() runs the program
  // with LC_ALL set to C.
  const struct {
    std::string Executable;
    std::string Reason;
  } cases[] = {
      {"/opt/yok/postilla", "'/opt/yok/postilla': " + std::string(std::strerror(ENOENT))},
      {notExecutable, "'" + notExecutable + "': " + std::strerror(EACCES)},
      {"yok-boyle-bir-program", "'yok-boyle-bir-program' PATH üzerinde bulunamadı"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "T" + std::to_string(++i);
    const test::TRunResult added = Task({"add", name, "--exe", c.Executable, "--every-minutes", "1"});
    EXPECT_EQ(added.Status, 0) << added.Err;
    EXPECT_EQ(added.Out, "'" + name + "' görevi eklendi.\n");
    EXPECT_EQ(added.Err.find("Uyarı: program şu an çalıştırılamaz: " + c.Reason), 0u) << added.Err;
    // None of these paths needs quotes, so they are stored exactly as given.
    EXPECT_EQ(Stored(name).Executable, c.Executable);
  }
}

// The clock is set to 22 March 2024, 09:29:10. A time later today is used today whatever the
// period, and 09:29 still counts although ten seconds of that minute are gone; 09:28 waits until
// tomorrow. A period of 0 days with a time already passed also leads to tomorrow.
TEST_F(TaskCommandTest, ANewDayTaskFirstRunsAtItsTimeTodayWhenThatIsStillAhead) {
  const struct {
    const char* Days;
    const char* At;
    const char* FirstRun;
  } cases[] = {
      {"1", "09:35", "2024-03-22 09:35:00.000"},  // later today
      {"7", "09:35", "2024-03-22 09:35:00.000"},  // also with a longer period
      {"1", "09:29", "2024-03-22 09:29:00.000"},  // the current minute
      {"1", "09:28", "2024-03-23 09:28:00.000"},  // passed: tomorrow
      {"0", "09:00", "2024-03-23 09:00:00.000"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "Gunluk" + std::to_string(++i);
    // The clock library preloaded, not its wrapper: the wrapper refuses to start when a
    // semaphore named after its process id exists, and the library leaves such semaphores
    // behind in processes that fork under it (the suites' shells), on any machine that ran them.
    const test::ProgramResult added = test::RunProgram(
        {test::kRunvale, "task", "add", name, "--exe", "/bin/true", "--every-days", c.Days, "--at", c.At},
        test::WithFakeClock("2024-03-22 09:29:10", {{"NVQ_REGISTRY_DIR", folder_.File("registry")}}));
    ASSERT_EQ(added.ExitCode, 0) << added.Stderr;
    // NextRunTime() is given just the stored task, so the expected time follows from what "add"
    // wrote under the fake clock and not from the moment of this check.
    EXPECT_EQ(NextRunTime(Stored(name)).ToIso(), c.FirstRun) << c.Days << " " << c.At;
  }
}

// Builds the encoding in which a registry editor writes version 5 exports: the byte order mark FF
// FE, then UTF-16 with the low byte first.
std::string Utf16Export(const std::string& AText) { return "\xFF\xFE" + Utf8ToUtf16Le(AText); }

// Export files of the importer's tests (also the seeds of its fuzz target).
std::string RegFile(const std::string& AName) { return std::string(NVQ_SOURCE_DIR) + "/tests/data/reg/" + AName; }

TEST_F(TaskCommandTest, ImportsARegistryExport) {
  // A UTF-16 export of the 32-bit view: LastRunTime 2024-03-21 08:00:35, ScheduledTime 08:00.
  const test::TRunResult imported = Task({"import", RegFile("windows_export.reg")});
  EXPECT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_NE(imported.Out.find("'Postilla' görevi aktarıldı.\n1 görev aktarıldı.\nNot: Executable"), std::string::npos)
      << imported.Out;
  const TApplicationLaunch task = Stored("Postilla");
  EXPECT_EQ(task.Executable, "C:\\NVQ\\Postilla.exe");
  EXPECT_EQ(task.ApplicationTitle, "Postilla \"SMS\" Çalıştırıcı");
  EXPECT_EQ(task.LastRunTime, DateTime::FromParts(2024, 3, 21, 8, 0, 35).ToOleDate());
  EXPECT_EQ(task.Period, 1);
  EXPECT_TRUE(task.WaitFor);
  TRegistry registry(folder_.File("registry"));
  // The export names the 32-bit view, but the task is found under the plain SOFTWARE\\NVQ path:
  // the WOW6432Node part is not carried into the store.
  ASSERT_TRUE(registry.OpenKey("SOFTWARE\\NVQ\\ScheduledTasks\\Postilla", false));
  // An expandable string keeps its type on import; stored as a plain string, its %...% parts would
  // lose their meaning.
  EXPECT_EQ(registry.GetValues()[0].Type, rdExpandString);
  EXPECT_FALSE(registry.KeyExists("SOFTWARE\\Other"));
}

// The store's values of a task as "name=type:data" lines, for comparing whole keys.
std::string Described(const std::string& ARegistry, const std::string& AName) {
  TRegistry registry(ARegistry);
  // A missing key gives a fixed text instead of a failure, so tests can compare against "(no
  // task)" after a removal.
  if (!registry.OpenKey(std::string(kTaskListKey) + "\\" + AName, false)) return "(no task)";
  std::string text;
  for (const TRegValue& value : registry.GetValues()) {
    text += value.Name + "=";
    // Binary and other values share the byte output, each byte in decimal with a blank after it.
    // The type number is decimal as well, so an export's hex(b) appears here as hex(11).
    switch (value.Type) {
      case rdString: text += "sz:" + value.Text; break;
      case rdExpandString: text += "expand_sz:" + value.Text; break;
      case rdInteger: text += "dword:" + std::to_string(value.Number); break;
      case rdBinary:
      case rdOther:
        text += value.Type == rdBinary ? "binary:" : "hex(" + std::to_string(value.OtherType) + "):";
        for (const uint8_t b : value.Bytes) text += std::to_string(b) + " ";
        break;
    }
    text += "\n";
  }
  return text;
}

// Starts with two complete tasks already in the store, so that an import can be checked for what
// it changes and, just as much, for what it leaves alone.
class TaskImportTest : public TaskCommandTest {
 protected:
  // Writes the tasks straight into the store without the program. Both are complete and run every
  // five minutes, so any trouble reading them after an import comes from the import.
  void SetUp() override {
    for (const char* name : {"Postilla", "Gunluk"}) {
      TApplicationLaunch task;
      task.RegPath = name;
      task.ApplicationTitle = std::string(name) + " başlığı";
      task.Executable = "/opt/nvq/bin/postilla";
      task.Params = "-x";
      task.ScheduleType = stMinute;
      task.Period = 5;
      task.LastRunTime = DateTime::FromParts(2024, 3, 21, 8, 0).ToOleDate();
      TRegistry(folder_.File("registry")).WriteKey(std::string(kTaskListKey) + "\\" + name, TaskValues(task));
    }
  }
  test::TRunResult Import(const std::string& ABody) {
    test::WriteFile(folder_.File("tasks.reg"), Utf16Export("Windows Registry Editor Version 5.00\r\n\r\n" + ABody));
    return Task({"import", folder_.File("tasks.reg")});
  }
  // Hides the function of the same name in the base class: the tests here compare whole keys as
  // text, so that a change to any value shows.
  std::string Stored(const std::string& AName) { return Described(folder_.File("registry"), AName); }

  // The opening of a task's section, left unfinished: a test appends the name and the closing
  // bracket. For a deletion, substr(1) drops the bracket so that "[-" can be put in front.
  const std::string key_ = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\NVQ\\ScheduledTasks\\";
};

TEST_F(TaskCommandTest, ImportsExactlyWhatARegistryEditorWrote) {
  // Exported by a real registry editor (regedit /e): a title holding CR LF is written as
  // \r\n, quotes and backslashes escaped, a tab as it is, an expandable string, a
  // multi-string, a QWORD and a REG_NONE as hex(N), a long binary over several lines.
  const test::TRunResult imported = Task({"import", RegFile("registry_editor_export.reg")});
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  // The long binary holds the bytes 0 to 39 in order, so a byte lost or doubled where the export
  // continues on a new line would show.
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += std::to_string(i) + " ";
  // The line without a name is the key's default value. CR LF inside the title and backslashes in
  // Params have to come out as characters, not as the escapes of the export.
  EXPECT_EQ(Described(folder_.File("registry"), "Postilla"),
            "=sz:varsayılan\n"
            "ApplicationTitle=sz:Satır bir\r\nsatır iki\n"
            "Bos=sz:\n"
            "Executable=expand_sz:%ProgramFiles%\\NVQ\\Postilla.exe\n"
            "Hicbiri=hex(0):1 2 \n"
            "LastRunTime=binary:25 53 252 173 106 39 230 64 \n"
            "Notlar=hex(7):98 0 105 0 114 0 0 0 105 0 107 0 105 0 0 0 0 0 \n"
            "Params=sz:-a \"b c\" \\x\\\n"
            "Period=dword:1\n"
            "Sayac=hex(11):1 0 0 0 0 0 0 0 \n"
            "ScheduledTime=binary:171 170 170 170 170 170 214 63 \n"
            "ScheduleType=dword:1\n"
            "Sekme=sz:a\tb\n"
            "Uzun=binary:" + bytes + "\n"
            "WaitFor=dword:0\n");
  const TApplicationLaunch task = Stored("Postilla");
  // The eight bytes of LastRunTime, compared raw above, must also mean the right moment once they
  // are read as a date.
  EXPECT_EQ(DateTime::FromOleDate(task.LastRunTime).ToIso(), "2024-03-20 08:00:35.000");
  // Shows that a key name with a blank and Turkish letters survives the import and can be opened
  // again.
  EXPECT_EQ(Stored("Günlük Rapor").ApplicationTitle, "Günlük rapor \"ş ğ ü\"");
  EXPECT_EQ(Stored("Günlük Rapor").Executable, "C:\\NVQ\\Rapor.exe");
  EXPECT_EQ(Task({"list"}).Out.find("Okunamadı"), std::string::npos) << "both tasks run";
}

// Three imports in a row on the same store: one that edits a task, one that deletes a task, and
// one that empties the list and adds a new task. Each builds on the state left by the one before.
TEST_F(TaskImportTest, MergesOnlyWhatTheFileNamesAsTheRegistryEditorDoes) {
  const std::string postilla = Stored("Postilla"), gunluk = Stored("Gunluk");
  const std::string lastRun = "\"LastRunTime\"=hex:00,00,00,00,00,00,00,00\r\n";
  // In an export "Params"=- deletes that value. The other values of the task are not named and
  // must stay.
  test::TRunResult result = Import(key_ + "Postilla]\r\n" + lastRun + "\"Params\"=-\r\n");
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, "'Postilla' görevi aktarıldı.\n1 görev aktarıldı.\n");
  // The expectation is made from the text taken before the import, so any unplanned change shows.
  // First the 13 characters of "Params=sz:-x" and its line end are cut out; then the bytes after
  // the 19 characters of "LastRunTime=binary:" are replaced, up to the end of the line.
  std::string expected = postilla;
  expected.replace(expected.find("Params=sz:-x\n"), 13, "");
  const size_t date = expected.find("LastRunTime=binary:") + 19;
  expected.replace(date, expected.find('\n', date) - date, "0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(Stored("Postilla"), expected) << "only LastRunTime changed and Params removed";
  EXPECT_EQ(Stored("Gunluk"), gunluk);
  // With Params gone, the command line is the program followed by a blank and nothing else; a
  // missing Params value does not make a task unreadable.
  EXPECT_NE(Task({"list"}).Out.find("[Postilla]\n  Başlık:          Postilla başlığı\n  Komut satırı:    /opt/nvq/bin/postilla \n"),
            std::string::npos)
      << "still a task that runs";

  // Written in lower case, the name still deletes "Gunluk". The output repeats it as the file
  // spells it.
  result = Import("[-" + key_.substr(1) + "gunluk]\r\n");
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, "'gunluk' görevi silindi.\n0 görev aktarıldı.\n1 görev silindi.\n");
  EXPECT_EQ(Stored("Gunluk"), "(no task)");

  // The sections take effect in file order: the list is removed first and "Yeni" is created after
  // it, so the new task survives. The deletion names the plain path and the new section the
  // WOW6432Node one, and both mean the same list. "Yeni" is accepted without a title, program or
  // parameters.
  result = Import("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks]\r\n" + key_ + "Yeni]\r\n" + lastRun +
                  "\"Period\"=dword:00000001\r\n\"ScheduledTime\"=hex:00,00,00,00,00,00,00,00\r\n"
                  "\"ScheduleType\"=dword:00000001\r\n\"WaitFor\"=dword:00000000\r\n");
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(Stored("Postilla"), "(no task)") << "the whole list removed first";
  EXPECT_NE(Stored("Yeni"), "(no task)");
}

// An import is all or nothing. Each body begins with a valid change to Postilla and goes wrong
// later, so a program that wrote while reading would leave "-y" behind.
TEST_F(TaskImportTest, WritesNothingUnlessTheWholeFileCanBeTaken) {
  const std::string postilla = Stored("Postilla"), gunluk = Stored("Gunluk");
  const struct {
    std::string Body;
    const char* Message;
  } cases[] = {
      {key_ + "Postilla]\r\n\"Params\"=\"-y\"\r\n\r\n" + key_ + "Gunluk]\r\n\"Period\"=dword:xyz\r\n",
       "Kayıt dışa aktarım dosyası, satır 7: geçersiz dword değeri 'xyz'\nHiçbir görev değiştirilmedi.\n"},
      {key_ + "Postilla]\r\n\"Params\"=\"-y\"\r\n\r\n" + key_ + "Gunluk]\r\n\"WaitFor\"=-\r\n",
       "'Gunluk' görevi bu dosyadan sonra okunamaz ve hiç çalıştırılmaz: Failed to get data for 'WaitFor'\n"
       "Hiçbir görev değiştirilmedi.\n"},
      {key_ + "Postilla]\r\n\"Params\"=\"-y\"\r\n\r\n" + key_ + "Yarım]\r\n\"Executable\"=\"/bin/true\"\r\n",
       "'Yarım' görevi bu dosyadan sonra okunamaz ve hiç çalıştırılmaz: Failed to get data for 'LastRunTime'\n"
       "Hiçbir görev değiştirilmedi.\n"},
      {key_ + "Postilla]\r\n\"Params\"=\"-y\"\r\n\r\n" + key_ + "Values]\r\n",
       "Geçersiz kayıt anahtarı adı"},
      {key_ + "Postilla]\r\n\"Params\"=\"-y\"\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ]\r\n",
       "Kayıt dışa aktarım dosyası, satır 6: görev listesini içeren anahtar silinemez"},
  };
  for (const auto& c : cases) {
    const test::TRunResult result = Import(c.Body);
    EXPECT_EQ(result.Status, 1) << c.Message;
    EXPECT_EQ(result.Err.find(c.Message), 0u) << result.Err;
    // Nothing may be reported as imported either, not even the task whose section was in order.
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(Stored("Postilla"), postilla) << c.Message;
    EXPECT_EQ(Stored("Gunluk"), gunluk) << c.Message;
    EXPECT_EQ(Stored("Yarım"), "(no task)");
  }
}

// Types that the launcher has no use for must not be lost or turned into something else, since
// they belong to whoever put them there.
TEST_F(TaskImportTest, KeepsValueTypesTheLauncherDoesNotUse) {
  const test::TRunResult result = Task({"import", RegFile("merge_other_types.reg")});
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string stored = Stored("Postilla");
  EXPECT_NE(stored.find("Sayac=hex(11):1 0 0 0 0 0 0 0 \nNotlar=hex(7):97 0 0 0 0 0 \n"), std::string::npos) << stored;
  // Looks at the store's own file, where the type number is hexadecimal: hex(b) is the type that
  // Described() prints as hex(11).
  EXPECT_NE(ReadFile(folder_.File("registry/SOFTWARE/NVQ/ScheduledTasks/Postilla/values"))
                .find("\"Sayac\" = hex(b):01 00 00 00 00 00 00 00\n"),
            std::string::npos);
  EXPECT_EQ(Task({"list"}).Out.find("Okunamadı"), std::string::npos) << "the task still runs";
}

TEST(ParseTaskExportTest, RefusesWhatItCannotTakeOverFaithfully) {
  const std::string head = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\\T]\n";
  // The limits being tested: a dword has at most eight digits, so nine are refused; hex(4) must
  // hold exactly four bytes; a type number must fit in 32 bits, which 100000000 in hexadecimal
  // just exceeds; and an empty place between two commas is not a byte.
  const struct {
    std::string Text;
    const char* Message;
  } cases[] = {
      {"just text\n", "satır 1: kayıt dışa aktarım dosyası değil"},
      {head + "\"A\"=hex(7x):00,00\n", "satır 3: desteklenmeyen değer türü 'hex(7x)'"},
      {head + "\"A\"=dword:123456789\n", "satır 3: geçersiz dword değeri '123456789'"},
      {head + "\"A\"=hex:0g\n", "satır 3: geçersiz onaltılık bayt '0g'"},
      {head + "\"A\"=\"open\n", "satır 3: kapanmayan tırnak"},
      {head + "\"A\"=\"a\\tb\"\n", "satır 3: bilinmeyen kaçış dizisi '\\t'"},
      {head + "\"A\\0\"=\"a\"\n", "satır 3: bilinmeyen kaçış dizisi '\\0'"},
      {head + "\"A\"=hex(4):01,02\n", "satır 3: hex(4) (dword) değeri 4 bayt olmalı, 2 bayt var"},
      {head + "\"A\"=hex:0a,,0b\n", "satır 3: geçersiz onaltılık bayt ''"},
      {head + "\"A\"=hex(100000000):01\n", "satır 3: desteklenmeyen değer türü 'hex(100000000)'"},
      {head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n", "satır 3: görev listesini içeren anahtar silinemez"},
      {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\\T\\Sub]\n", "satır 3: görev anahtarlarının alt anahtarları"},
  };
  for (const auto& c : cases) {
    try {
      ParseTaskExport(c.Text);
      // Reached just when the parser did not throw, which is the failure here.
      ADD_FAILURE() << c.Message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).find(std::string("Kayıt dışa aktarım dosyası, ") + c.Message), 0u) << e.what();
    }
  }
}

TEST(ParseTaskExportTest, ReadsValuesAsTheRegistryEditorAndTheStoreDo) {
  const std::string head = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\\T]\n";
  // Strings given as hex are UTF-16 with the low byte first: 61,00,00,00 is "a" and its closing
  // NUL. A dword given as hex(4) has its low byte first as well, so 1e,00,00,00 is 30, the same as
  // dword:0000001e. Leading zeros and capitals in the type, bytes of one digit and a comma at the
  // end are all accepted.
  const struct {
    std::string Line;
    TRegValue Value;
  } cases[] = {
      {"\"Ad\\r\\n\"=\"x\\\\y\\\"z\\r\\n\"", {"Ad\r\n", rdString, "x\\y\"z\r\n", 0, {}}},
      {"\"A\"=hex(01):61,00,00,00", {"A", rdString, "a", 0, {}}},
      {"\"A\"=hex(0002):25,00,58,00,25,00,00,00", {"A", rdExpandString, "%X%", 0, {}}},
      {"\"A\"=hex(1):61,00,00,00,62,00,00,00", {"A", rdString, "a", 0, {}}},  // up to the first NUL
      {"\"A\"=hex(4):1e,00,00,00", {"A", rdInteger, "", 30, {}}},
      {"\"A\"=hex(03):a,b,", {"A", rdBinary, "", 0, {0x0a, 0x0b}}},
      {"\"A\"=hex(B):01,00,00,00,00,00,00,00", {"A", rdOther, "", 0, {1, 0, 0, 0, 0, 0, 0, 0}, 11}},
      {"\"A\"=DWORD:0000001e", {"A", rdInteger, "", 30, {}}},
  };
  for (const auto& c : cases) {
    const std::vector<TImportStep> steps = ParseTaskExport(head + c.Line + "\n");
    // One step creates the key and the next sets the value, so the value under test is in
    // steps[1].
    ASSERT_EQ(steps.size(), 2u) << c.Line;
    const TRegValue& value = steps[1].Value;
    EXPECT_EQ(value.Name, c.Value.Name) << c.Line;
    EXPECT_EQ(value.Type, c.Value.Type) << c.Line;
    EXPECT_EQ(value.Text, c.Value.Text) << c.Line;
    EXPECT_EQ(value.Number, c.Value.Number) << c.Line;
    EXPECT_EQ(value.Bytes, c.Value.Bytes) << c.Line;
    EXPECT_EQ(value.OtherType, c.Value.OtherType) << c.Line;
  }
}

TEST(PlanTaskImportTest, RefusesATaskTheStoreCouldNotReadBack) {
  const TempFolder folder;
  // Six MiB of raw bytes. The store writes a byte as two digits and a blank, so the values file
  // would grow to almost 19 million characters.
  TRegValue huge{"Buyuk", rdOther, "", 0, std::vector<uint8_t>(6 * 1024 * 1024), 7};
  // The steps are made by hand instead of parsed; the last number of each is the line in the
  // export it would have come from.
  const std::vector<TImportStep> steps{{iaCreateKey, "T", {}, 3}, {iaSetValue, "T", huge, 4}};
  try {
    // The refusal has to come at the planning stage: a task written first and found unreadable
    // later would already have replaced the old one.
    PlanTaskImport(steps, folder.File("registry"));
    ADD_FAILURE() << "planned";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("'T' görevi aktarılamaz: 'SOFTWARE\\NVQ\\ScheduledTasks\\T' anahtarının "
                                         "değerleri kayıt deposuna yazılamaz: değerler dosyası "),
              0u)
        << e.what();
  }
}

TEST(ParseTaskExportTest, ReadsRegedit4AndHexForms) {
  // Passed on as raw bytes, since telling the older one-byte encoding from UTF-16 is the parser's
  // own work.
  const std::string text = ReadFile(RegFile("regedit4_forms.reg"));
  const std::vector<TImportStep> steps = ParseTaskExport(text);
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].Action, iaCreateKey);
  EXPECT_EQ(steps[0].Task, "Eski");
  EXPECT_EQ(steps[1].Value.Number, 30u);
  EXPECT_EQ(steps[2].Value.Text, "Yük") << "windows-1254 text";
  EXPECT_EQ(steps[3].Action, iaDeleteValue);
  EXPECT_EQ(steps[3].Value.Name, "Gone");
  // An empty name stands for the key's default value.
  EXPECT_EQ(steps[4].Value.Name, "");
  // A binary value without any bytes is valid and stays a value; it is not taken for a deletion.
  EXPECT_TRUE(steps[5].Value.Bytes.empty());
  EXPECT_EQ(steps[6].Action, iaDeleteKey);
  // Steps remember their line in the file, which is what lets later errors point to it.
  EXPECT_EQ(steps[6].Line, 12);
}

}  // namespace
}  // namespace nvq
