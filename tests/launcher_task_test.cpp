// The launcher's task operations against a real store in a temporary folder and real
// child processes: reading the list, the due rule, starting and recording the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "launcher/launch_service.h"
#include "launcher/scheduled_tasks.h"
#include "platform/formats.h"
#include "platform/regional_settings.h"
#include "tests/launcher_log_reader.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

using test::ReadAppLaunchLogTexts;
using test::ReadFile;
using test::TempFolder;
using Texts = std::vector<std::string>;

// The child appends to the record file named by its first argument. The tests look there for its
// "start" and "end" lines, its arguments and its environment, so a run is proved by the child
// itself and not only by the launcher's log.
const std::string kChild = std::string(NVQ_BIN_DIR) + "/nvq-test-child";

DateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return DateTime::FromParts(y, mo, d, h, mi, s, ms);
}

// Day zero of an OLE date is 30.12.1899, so a time on that day is a bare fraction of a day: 08:00
// gives 8/24, about 0.3333. ScheduledTime holds such a fraction.
double TimeOfDay(int h, int mi, int s = 0) { return At(1899, 12, 30, h, mi, s).ToOleDate(); }

class LauncherTaskTest : public ::testing::Test {
 protected:
  std::string RegistryFolder() const { return folder_.File("registry"); }
  std::string TaskFolder(const std::string& AName) const {
    return RegistryFolder() + "/SOFTWARE/NVQ/ScheduledTasks/" + AName;
  }
  void AddTask(const TApplicationLaunch& ATask) {
    TRegistry(RegistryFolder()).WriteKey(std::string(kTaskListKey) + "\\" + ATask.RegPath, TaskValues(ATask));
  }
  // Writes the values file as raw text, past TRegistry, so a test can store incomplete, mistyped
  // or unparsable values that AddTask would not produce.
  void HandWriteTask(const std::string& AName, const std::string& AValues) {
    std::filesystem::create_directories(TaskFolder(AName));
    test::WriteFile(TaskFolder(AName) + "/values", AValues);
  }
  // A task that starts the recording child with the given mode.
  TApplicationLaunch ChildTask(const std::string& AName, const std::string& ARecord, const std::string& AMode,
                               bool AWaitFor = false) {
    TApplicationLaunch task;
    task.RegPath = AName;
    task.ApplicationTitle = "Başlık " + AName;
    task.Executable = kChild;
    // The quoted last argument has a space in it, so a command line split without regard to quotes
    // would reach the child as two arguments instead of the one "x y".
    task.Params = ARecord + " " + AMode + " \"x y\"";
    task.ScheduleType = stMinute;
    task.Period = 1;
    task.WaitFor = AWaitFor;
    return task;
  }
  // Opens the store afresh on each call, so the result is what LaunchTask wrote there and not a
  // value kept in a task struct. A missing key fails the test but does not stop it.
  double StoredLastRunTime(const std::string& AName) {
    TRegistry registry(RegistryFolder());
    EXPECT_TRUE(registry.OpenKey(std::string(kTaskListKey) + "\\" + AName, false));
    std::array<uint8_t, 8> bytes{};
    registry.ReadBinaryData("LastRunTime", bytes.data(), bytes.size());
    return OleDateFromBytes(bytes);
  }
  Texts Log() const { return ReadAppLaunchLogTexts(log_.FileName()); }

  // The order of these members matters: they are built from top to bottom, and log_ and tasks_
  // take the folder, the clock and the settings declared above them. Destruction runs the other
  // way, so the folder goes last.
  TempFolder folder_;
  FixedClock clock_{At(2024, 3, 22, 8, 0)};
  TRegionalSettings regional_ = TRegionalSettings::Turkish();
  TAppLaunchLog log_{folder_.File("logs/AppLaunch.log"), clock_, ':'};
  TScheduledTasks tasks_{log_, clock_, regional_, RegistryFolder()};
};

TEST_F(LauncherTaskTest, DueRuleTable) {
  // The next run is worked out first, and the task is due only when now is strictly later. With
  // period 5 and a last run at 10:00 that is 10:05:00.000, so 10:05 exactly is too early and one
  // millisecond more is enough. Day tasks take the last run's date plus the period, at the
  // scheduled hour and minute: weekly from 21.03 gives 28.03 08:00. Other types ignore the period
  // and use the last run itself.
  const struct {
    const char* Case;
    TScheduleType Type;
    int32_t Period;
    DateTime LastRun;
    double Scheduled;
    DateTime Now;
    bool Due;
  } cases[] = {
      {"minute: before", stMinute, 5, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 4, 59), false},
      {"minute: exactly equal", stMinute, 5, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 5), false},
      {"minute: 1 ms later", stMinute, 5, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 5, 0, 1), true},
      {"minute: period 0", stMinute, 0, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 0, 0, 1), true},
      {"minute: period 0 equal", stMinute, 0, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 0), false},
      {"minute: negative", stMinute, -3, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 0), true},
      // Counted in calendar minutes: a run late in its minute is due early in the next one.
      {"minute: next calendar minute", stMinute, 1, At(2024, 3, 22, 10, 0, 59, 990), 0, At(2024, 3, 22, 10, 1, 0, 1), true},
      {"minute: same calendar minute", stMinute, 1, At(2024, 3, 22, 10, 0, 0, 5), 0, At(2024, 3, 22, 10, 0, 59, 999), false},
      {"minute: fifth calendar minute", stMinute, 5, At(2024, 3, 22, 10, 0, 59), 0, At(2024, 3, 22, 10, 4, 59, 999), false},
      {"day: before", stDay, 1, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 22, 7, 59, 59), false},
      {"day: exactly equal", stDay, 1, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 22, 8, 0), false},
      {"day: after", stDay, 1, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 22, 8, 0, 1), true},
      {"day: seconds of schedule ignored", stDay, 1, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0, 59),
       At(2024, 3, 22, 8, 0, 1), true},
      {"day: missed days", stDay, 1, At(2024, 3, 18, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 21, 12, 0), true},
      {"day: weekly", stDay, 7, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 27, 9, 0), false},
      {"day: period 0 after time", stDay, 0, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 21, 8, 0, 36), true},
      {"day: period 0 before time", stDay, 0, At(2024, 3, 21, 7, 0), TimeOfDay(8, 0), At(2024, 3, 21, 7, 30), false},
      {"day: negative", stDay, -1, At(2024, 3, 21, 8, 0, 35), TimeOfDay(8, 0), At(2024, 3, 20, 8, 0, 1), true},
      {"type 2: later", TScheduleType(2), 100, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 0, 0, 1), true},
      {"type 2: equal", TScheduleType(2), 100, At(2024, 3, 22, 10, 0), 0, At(2024, 3, 22, 10, 0), false},
      {"never run (0)", stMinute, 1, DateTime(), 0, At(2024, 3, 22, 10, 0), true},
  };
  for (const auto& c : cases) {
    TApplicationLaunch task;
    task.ApplicationTitle = c.Case;
    task.ScheduleType = c.Type;
    task.Period = c.Period;
    task.LastRunTime = c.LastRun.ToOleDate();
    task.ScheduledTime = c.Scheduled;
    // IsTaskDue takes the current time from the clock given to tasks_, so the case's time has to
    // be set before the call.
    clock_.Set(c.Now);
    EXPECT_EQ(tasks_.IsTaskDue(task), c.Due) << c.Case;
  }
}

// Passes come 30 s after the previous one ended, so a few ms later each time against the
// clock's minutes; the service's log showed starts at 16:38:59.909, 16:39:59.931 ...
// 16:41:59.987, 16:43:00.007, with no start in 16:42.
TEST_F(LauncherTaskTest, MinuteTasksRunOnceInEveryCalendarMinuteTheyAreDueHoweverThePassesDrift) {
  // Both tasks share one record file, so the starts counted in it at the end of a case are those
  // of the two together.
  const std::string record = folder_.File("record");
  TApplicationLaunch every = ChildTask("Every", record, "quick", true);
  TApplicationLaunch fifth = ChildTask("Fifth", record, "quick", true);
  fifth.Period = 5;
  const struct {
    DateTime First;
    int DriftMs;
  } cases[] = {
      {At(2026, 12, 16, 16, 38, 59, 909), 11},
      {At(2026, 12, 16, 16, 38, 59, 909), 23},
      {At(2026, 12, 16, 23, 30, 0), 0},  // passes on the minute's first millisecond; past midnight
  };
  for (const auto& c : cases) {
    // Stores the task again with its original LastRunTime. The previous case left a time about an
    // hour after its first pass, and with that the early passes of this case would not be due.
    AddTask(every);
    AddTask(fifth);
    TNvqAppLaunchService service(log_, tasks_);
    std::set<std::string> passMinutes;
    std::map<std::string, std::vector<std::string>> startMinutes;
    std::map<std::string, double> lastRuns;
    // 120 passes of about 30 s cover roughly an hour. Two passes fall in a typical minute, so a
    // pass landing exactly on the next run time, which is not yet due, is followed by another in
    // the same minute: 23:31:00.000 starts nothing, 23:31:30.000 does.
    for (int pass = 0; pass < 120; ++pass) {
      // Pass times are reckoned from the first one, so the drift adds up: with 11 ms, pass 2 comes
      // 60.022 s after 16:38:59.909, at 16:39:59.931.
      clock_.Set(c.First.AddMilliseconds(int64_t{pass} * (30'000 + c.DriftMs)));
      // The day comes first because the set sorts these texts as strings. Without it, the minutes
      // after midnight in the last case would sort before 23:30 and the expected order would be
      // wrong.
      const std::string minute = FormatPattern(clock_.Now(), "%d %H:%M");
      passMinutes.insert(minute);
      service.tmrLaunchTimer();
      for (const std::string name : {"Every", "Fifth"}) {
        const double lastRun = StoredLastRunTime(name);
        // A changed stored time counts as a start. The clock differs at each pass, so a run cannot
        // store the same time twice, and a name not yet in lastRuns reads as 0, which makes the
        // first run a change too.
        if (lastRun != lastRuns[name]) startMinutes[name].push_back(minute);
        lastRuns[name] = lastRun;
      }
    }
    const std::vector<std::string> everyMinute(passMinutes.begin(), passMinutes.end());
    std::vector<std::string> everyFifth;
    // The period is counted from the first start, so the expected minutes are entries 0, 5, 10 and
    // so on: 16:38, 16:43, 16:48.
    for (size_t i = 0; i < everyMinute.size(); i += 5) everyFifth.push_back(everyMinute[i]);
    EXPECT_EQ(startMinutes["Every"], everyMinute) << "first pass " << c.First.ToIso() << ", drift " << c.DriftMs;
    EXPECT_EQ(startMinutes["Fifth"], everyFifth) << "first pass " << c.First.ToIso() << ", drift " << c.DriftMs;
    // A second count, independent of the stored times: the child writes one "start" line per run.
    // Both tasks are waited for, so the file is complete by now.
    size_t started = 0;
    for (size_t at = ReadFile(record).find("start\n"); at != std::string::npos; at = ReadFile(record).find("start\n", at + 1))
      ++started;
    EXPECT_EQ(started, everyMinute.size() + everyFifth.size()) << "every recorded run is a real start";
    // The child's lines would otherwise pile up over the cases, and the next count would include
    // the starts of this one.
    std::filesystem::remove(record);
    lastRuns.clear();
  }
}

TEST_F(LauncherTaskTest, DayTasksRunOnceADayAtTheirMinute) {
  const std::string record = folder_.File("record");
  TApplicationLaunch daily = ChildTask("Daily", record, "quick", true);
  daily.ScheduleType = stDay;
  daily.ScheduledTime = TimeOfDay(8, 30);
  // Yesterday's run at 08:30:41 makes the daily task next due on the 16th at 08:30 and, with
  // period 2, the other one on the 17th. The seconds of the last run do not push the time back.
  daily.LastRunTime = At(2026, 12, 15, 8, 30, 41).ToOleDate();
  TApplicationLaunch second = daily;
  second.RegPath = "EveryOther";
  second.Period = 2;
  AddTask(daily);
  AddTask(second);
  TNvqAppLaunchService service(log_, tasks_);
  std::map<std::string, std::vector<std::string>> starts;
  // Starts from the stored times, so that the first comparison does not take the run of the 15th
  // for a new start.
  std::map<std::string, double> lastRuns{{"Daily", daily.LastRunTime}, {"EveryOther", daily.LastRunTime}};
  // The passes of four mornings around 08:30, drifting as the service's do; the passes of
  // the rest of the day are not due anyway.
  for (int day = 16; day <= 19; ++day) {
    for (int pass = 0; pass < 12; ++pass) {
      // The twelve passes run from 08:28:00.950 to 08:33:31.181. Pass 3 comes at 08:29:31.013,
      // still too early, and pass 4 at 08:30:01.034 is the first one due; the later ones check
      // that the task does not start again that morning.
      clock_.Set(At(2026, 12, day, 8, 28, 0, 950).AddMilliseconds(int64_t{pass} * 30'021));
      service.tmrLaunchTimer();
      for (const std::string name : {"Daily", "EveryOther"}) {
        const double lastRun = StoredLastRunTime(name);
        if (lastRun != lastRuns[name]) starts[name].push_back(FormatPattern(clock_.Now(), "%d %H:%M"));
        lastRuns[name] = lastRun;
      }
    }
  }
  EXPECT_EQ(starts["Daily"], (std::vector<std::string>{"16 08:30", "17 08:30", "18 08:30", "19 08:30"}));
  EXPECT_EQ(starts["EveryOther"], (std::vector<std::string>{"17 08:30", "19 08:30"}));
}

TEST_F(LauncherTaskTest, DueCheckLogsItsSteps) {
  TApplicationLaunch task;
  task.ApplicationTitle = "Postilla";
  task.ScheduleType = stDay;
  task.Period = 1;
  task.LastRunTime = At(2024, 3, 21, 8, 0, 35).ToOleDate();
  task.ScheduledTime = TimeOfDay(8, 0);
  // The clock stays at 08:00:01 for all three checks; only the task changes between them.
  clock_.Set(At(2024, 3, 22, 8, 0, 1));
  EXPECT_TRUE(tasks_.IsTaskDue(task));
  task.ScheduleType = stMinute;
  // 600 minutes from midnight give 10:00, which is still ahead of 08:00:01.
  task.Period = 600;
  task.LastRunTime = At(2024, 3, 22, 0, 0).ToOleDate();
  EXPECT_FALSE(tasks_.IsTaskDue(task));
  task.ScheduleType = TScheduleType(7);
  // The half second shows in the log: a time of exactly midnight is written as the date alone,
  // while this one gets "00:00:00". Type 7 has no "Schedule tipi" line, and its next run is the
  // last run itself.
  task.LastRunTime = At(2024, 3, 22, 0, 0, 0, 500).ToOleDate();
  EXPECT_TRUE(tasks_.IsTaskDue(task));
  EXPECT_EQ(Log(), (Texts{"Postilla isimli çalıştırılmalı mı kontrol ediliyor.",
                          "Postilla uygulamasının son çalışma zamanı: 21.03.2024 08:00:35",
                          "Schedule tipi gün",
                          "Bir sonraki çalışma zamanı: 22.03.2024 08:00:00",
                          "Uygulama çalıştırılmalı",
                          "Postilla isimli çalıştırılmalı mı kontrol ediliyor.",
                          "Postilla uygulamasının son çalışma zamanı: 22.03.2024",
                          "Schedule tipi dakika",
                          "Bir sonraki çalışma zamanı: 22.03.2024 10:00:00",
                          "Uygulama çalıştırılmayacak.",
                          "Postilla isimli çalıştırılmalı mı kontrol ediliyor.",
                          "Postilla uygulamasının son çalışma zamanı: 22.03.2024 00:00:00",
                          "Bir sonraki çalışma zamanı: 22.03.2024 00:00:00",
                          "Uygulama çalıştırılmalı"}));
}

TEST_F(LauncherTaskTest, DatesThatCannotBeFormedAreLoggedAndNotDue) {
  TApplicationLaunch task;
  task.ApplicationTitle = "T";
  // NaN fails when the last run is turned into a date, before that date can be logged, so this
  // check leaves three lines: the opening one, the error and its reason.
  task.LastRunTime = std::nan("");
  EXPECT_FALSE(tasks_.IsTaskDue(task));
  task.LastRunTime = At(2024, 3, 21, 8, 0).ToOleDate();
  // The last run is valid here, so the check gets as far as the schedule type and fails only when
  // some two billion days are added. That makes five lines, eight in all.
  task.Period = INT32_MAX;
  EXPECT_FALSE(tasks_.IsTaskDue(task));
  const Texts log = Log();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[1], "Uygulamanın çalıştırılıp çalıştırılmaması gerektiği kontrol edilirken bilinmeyen bir hata oluştu.");
  EXPECT_EQ(log[2], "Geçersiz OLE tarih değeri");
  EXPECT_EQ(log[5], "Schedule tipi gün");
  EXPECT_EQ(log[6], log[1]);
  // Compares only the beginning of the text, because the rest of the message depends on the date
  // that could not be formed.
  EXPECT_EQ(log[7].rfind("Geçersiz tarih: ", 0), 0u) << log[7];
}

TEST_F(LauncherTaskTest, ReadsAnEmptyListAndCreatesItsKey) {
  TTaskList list;
  tasks_.ReadTaskList(list);
  EXPECT_TRUE(list.empty());
  // An empty name gives the folder of the list key itself, which nothing had created before
  // ReadTaskList opened it.
  EXPECT_TRUE(std::filesystem::is_directory(TaskFolder("")));
  // The empty text after the count is the joined list of names, logged even when there are none.
  EXPECT_EQ(Log(), (Texts{"Uygulama listesi çıkarılıyor...", "Kayıt dizini açılıyor...", "0 tane uygulama bulundu.", "",
                          "Uygulama listesi çıkarıldı", "0 tane uygulama listeye eklendi"}));
  tasks_.ClearTaskList(list);
  EXPECT_EQ(Log().back(), "Uygulama listesi temizlendi.");
}

TEST_F(LauncherTaskTest, SkipsTasksThatCannotBeReadAndKeepsTheOthers) {
  AddTask(ChildTask("b-good", "r", "quick"));
  // Lacks only ScheduleType among the numeric values, so each task built on it adds its own and
  // differs from a readable one in a single point.
  const std::string complete =
      "\"LastRunTime\" = binary:00 00 00 00 00 00 00 00\n\"Period\" = dword:1\n"
      "\"ScheduledTime\" = binary:00 00 00 00 00 00 00 00\n\"WaitFor\" = dword:0\n";
  // Four bytes where a date needs eight. The names mix upper and lower case because the list is
  // expected in an order that ignores case, with "D-typed" between "c-missing" and "e-256".
  HandWriteTask("A-short", "\"LastRunTime\" = binary:00 00 00 00\n");
  HandWriteTask("c-missing", "\"LastRunTime\" = binary:00 00 00 00 00 00 00 00\n\"Period\" = dword:1\n"
                             "\"ScheduleType\" = dword:1\n\"WaitFor\" = dword:0\n");
  HandWriteTask("D-typed", complete + "\"ScheduleType\" = sz:\"1\"\n");
  // 257 is 0x101, whose lowest 8 bits are 1, the value of stMinute. The title is left out as well:
  // a missing text reads as empty, whereas a missing date makes the task unreadable.
  HandWriteTask("e-256", complete + "\"ScheduleType\" = dword:257\n\"Executable\" = expand_sz:\"%X%\"\n");
  HandWriteTask("f-broken", "\"Period\" = dword:x\n");

  TTaskList list;
  tasks_.ReadTaskList(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->RegPath, "b-good");
  EXPECT_EQ(list[0]->Params, "r quick \"x y\"");
  EXPECT_EQ(list[1]->RegPath, "e-256");
  EXPECT_EQ(list[1]->ScheduleType, stMinute) << "only the lowest 8 bits count";
  EXPECT_EQ(list[1]->Executable, "%X%") << "read as stored";
  EXPECT_EQ(list[1]->ApplicationTitle, "");
  EXPECT_EQ(Log(), (Texts{"Uygulama listesi çıkarılıyor...",
                          "Kayıt dizini açılıyor...",
                          "6 tane uygulama bulundu.",
                          "A-short\r\nb-good\r\nc-missing\r\nD-typed\r\ne-256\r\nf-broken",
                          "A-short anahtarı okunurken hata oluştu.",
                          "Invalid data type for 'LastRunTime'",
                          "Başlık b-good isimli uygulama listeye eklendi.",
                          "c-missing anahtarı okunurken hata oluştu.",
                          "Failed to get data for 'ScheduledTime'",
                          "D-typed anahtarı okunurken hata oluştu.",
                          "Invalid data type for 'ScheduleType'",
                          " isimli uygulama listeye eklendi.",
                          "f-broken anahtarı okunurken hata oluştu.",
                          "Kayıt dosyası bozuk: '" + TaskFolder("f-broken") +
                              "/values' satır 1: geçersiz ya da 32 bite sığmayan dword sayısı",
                          "Uygulama listesi çıkarıldı",
                          "2 tane uygulama listeye eklendi"}));
}

TEST_F(LauncherTaskTest, RefusesAStoreOrTaskOthersCanWrite) {
  AddTask(ChildTask("Open", "r", "quick"));
  AddTask(ChildTask("Safe", "r", "quick"));
  // Mode 0757 gives write permission to other users. On a single task's key this costs only that
  // task; the second half sets it on the store's root, where the whole reading stops.
  chmod(TaskFolder("Open").c_str(), 0757);
  TTaskList list;
  tasks_.ReadTaskList(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->RegPath, "Safe");
  const Texts log = Log();
  EXPECT_EQ(log[4], "Open anahtarı okunurken hata oluştu.");
  EXPECT_EQ(log[5], "Güvensiz kayıt deposu: '" + TaskFolder("Open") + "' başka kullanıcılarca değiştirilebilir");

  // Starts a fresh log, so that the texts of the second reading can be compared as a whole.
  std::filesystem::remove(log_.FileName());
  chmod(RegistryFolder().c_str(), 0777);
  list.clear();
  tasks_.ReadTaskList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Log(), (Texts{"Uygulama listesi çıkarılıyor...", "Kayıt dizini açılıyor...",
                          "Uygulama listesi çıkarılırken bilinmeyen bir hata oluştu.",
                          "Güvensiz kayıt deposu: '" + RegistryFolder() + "' başka kullanıcılarca değiştirilebilir"}));
}

// Answers the fixed time, noting whether the child had ended when the time was asked.
class TObservingClock final : public Clock {
 public:
  TObservingClock(DateTime ANow, std::string ARecord) : FNow(ANow), FRecord(std::move(ARecord)) {}
  DateTime Now() const override {
    // Each call overwrites the flag, so it tells about the latest time asked. The log has its own
    // clock, clock_, and writing to it does not touch the flag.
    EndedWhenAsked = ReadFile(FRecord).find("end\n") != std::string::npos;
    return FNow;
  }
  // Mutable because Now() is const in the Clock interface but has to note what it saw.
  mutable bool EndedWhenAsked = false;

 private:
  DateTime FNow;
  std::string FRecord;
};

TEST_F(LauncherTaskTest, LaunchStartsTheCommandLineAndRecordsTheRun) {
  const std::string record = folder_.File("record");
  TObservingClock clock(At(2024, 3, 22, 9, 30, 15, 250), record);
  TScheduledTasks tasks(log_, clock, regional_, RegistryFolder());
  const TApplicationLaunch task = ChildTask("Waited", record, "sleep:200", true);
  // The key must exist before its owner and mode can matter; LaunchTask then replaces only the
  // time checked below.
  AddTask(task);
  EXPECT_TRUE(tasks.LaunchTask(task));
  EXPECT_TRUE(clock.EndedWhenAsked) << "with WaitFor the stored time is taken after the end";
  EXPECT_EQ(StoredLastRunTime("Waited"), At(2024, 3, 22, 9, 30, 15, 250).ToOleDate());
  // The child leads its own session and reads from /dev/null, so it is detached from the
  // launcher's terminal and input.
  EXPECT_NE(ReadFile(record).find("session-leader=yes\nstdin=/dev/null"), std::string::npos);
  EXPECT_NE(ReadFile(record).find("arg=x y\nend\n"), std::string::npos);
  EXPECT_EQ(Log(), (Texts{"Başlık Waited uygulaması çalıştırılıyor...",
                          kChild + " " + record + " sleep:200 \"x y\" komut satırı çalıştırılacak",
                          "Uygulama başarıyla çalıştırıldı", "Uygulamanın son çalıştırılma tarihi kaydediliyor...",
                          "Uygulamanın son çalıştırılma tarihi kaydedildi."}));
}

// Sets environment variables for one test and restores them afterwards.
class TEnvironment {
 public:
  void Set(const std::string& AName, const std::string& AValue) {
    const char* old = std::getenv(AName.c_str());
    // Copies the old value before setenv, which may invalidate the pointer from getenv. An empty
    // optional means the variable was not set, which differs from being set to an empty text.
    FSaved.emplace_back(AName, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(AName.c_str(), AValue.c_str(), 1);
  }
  ~TEnvironment() {
    // Goes backwards so that a name set twice ends at its first saved value: with A=1, then Set to
    // 2 and 3, the saved values are 1 and 2, and restoring 2 before 1 leaves A=1.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(LauncherTaskTest, StartedProgramsDoNotGetTheServiceManagersVariables) {
  TEnvironment environment;
  for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "LISTEN_FDS", "LISTEN_PID",
                           "LISTEN_FDNAMES", "FDSTORE", "JOURNAL_STREAM", "INVOCATION_ID", "SYSTEMD_EXEC_PID",
                           "MAINPID", "MANAGERPID", "MEMORY_PRESSURE_WATCH", "MEMORY_PRESSURE_WRITE"})
    environment.Set(name, "1");
  // The value contains "=" itself, so the check also covers a variable that must be split at its
  // first "=" only.
  environment.Set("NVQ_TEST_KEPT", "a=b");
  const std::string record = folder_.File("record");
  EXPECT_TRUE(tasks_.LaunchTask(ChildTask("Env", record, "quick", true)));
  const std::string seen = ReadFile(record);
  // The leading line break ties the match to the start of a line, so a name occurring inside
  // another variable's value does not count.
  EXPECT_NE(seen.find("\nenv=NVQ_TEST_KEPT=a=b\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\nenv=PATH="), std::string::npos);
  // Some of these are beginnings of names: "WATCHDOG" stands for both watchdog variables,
  // "LISTEN_" for all three of that group.
  for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG", "LISTEN_", "FDSTORE", "JOURNAL_STREAM", "INVOCATION_ID",
                           "SYSTEMD_EXEC_PID", "MAINPID", "MANAGERPID", "MEMORY_PRESSURE"})
    EXPECT_EQ(seen.find(std::string("\nenv=") + name), std::string::npos) << name;
}

TEST_F(LauncherTaskTest, ABlankExecutableStartsNothingFromThePath) {
  TEnvironment environment;
  // With the child's folder first on PATH, a lookup by bare name would succeed, so a missing
  // record really means that no lookup took place.
  environment.Set("PATH", std::string(NVQ_BIN_DIR) + ":" + std::getenv("PATH"));
  const std::string record = folder_.File("record");
  for (const char* executable : {"", "  "}) {
    TApplicationLaunch task = ChildTask("NoProgram", record, "quick", true);
    task.Executable = executable;
    // The parameters begin with a program name. If the blank executable were simply joined to
    // them, that name would become the first word of the command line and be started.
    task.Params = " nvq-test-child " + record + " quick";
    EXPECT_FALSE(tasks_.LaunchTask(task));
    EXPECT_FALSE(test::FileExists(record)) << "nvq-test-child found on PATH and started";
    const Texts log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Uygulama çalıştırılamadı!");
    EXPECT_EQ(log.back(), "Neden: Executable değeri boş; program PATH'te aranmaz.");
  }
}

TEST_F(LauncherTaskTest, ATaskNotWaitedForIsRecordedAtItsStart) {
  const std::string record = folder_.File("record");
  // The child waits on this pipe and cannot write its end until the test writes to it, so the
  // check does not depend on timing. A LaunchTask that waited for the child would hang here.
  const std::string fifo = folder_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TObservingClock clock(At(2024, 3, 22, 9, 30), record);
  TScheduledTasks tasks(log_, clock, regional_, RegistryFolder());
  const TApplicationLaunch task = ChildTask("Free", record, "fifo:" + fifo);
  AddTask(task);
  EXPECT_TRUE(tasks.LaunchTask(task));
  EXPECT_FALSE(clock.EndedWhenAsked);
  EXPECT_EQ(StoredLastRunTime("Free"), At(2024, 3, 22, 9, 30).ToOleDate());
  // Only now may the child finish; the time and the flag have been checked while it was still
  // held.
  test::WriteFile(fifo, "go\n");
}

TEST_F(LauncherTaskTest, AProgramThatCannotStartIsLoggedWithTheReasonAndKeepsItsLastRunTime) {
  const std::string notExecutable = folder_.File("not-executable");
  test::WriteFile(notExecutable, "#!/bin/sh\n");
  chmod(notExecutable.c_str(), 0644);
  // Two different reasons for failure: a path that does not exist, and a file that exists but has
  // no execute permission because of mode 0644.
  const struct {
    std::string Executable;
    std::string Reason;
  } cases[] = {
      {folder_.File("no-such-program"), "'" + folder_.File("no-such-program") + "': " + std::strerror(ENOENT)},
      {notExecutable, "'" + notExecutable + "': " + std::strerror(EACCES)},
  };
  for (const auto& c : cases) {
    TApplicationLaunch task = ChildTask("Missing", "r", "quick");
    task.Executable = c.Executable;
    task.LastRunTime = At(2024, 1, 1, 0, 0).ToOleDate();
    AddTask(task);
    EXPECT_FALSE(tasks_.LaunchTask(task));
    // The time stays at 01.01.2024, so a failed start is not taken for a run and the task remains
    // due at a later pass.
    EXPECT_EQ(StoredLastRunTime("Missing"), task.LastRunTime);
    const Texts log = Log();
    EXPECT_EQ(log[log.size() - 2], "Uygulama çalıştırılamadı!");
    EXPECT_EQ(log.back(), "Neden: " + c.Reason);
  }
}

TEST_F(LauncherTaskTest, ARemovedKeyIsCreatedAgainForTheRunTime) {
  // The task is never added to the store, as if its key had been removed after the list was read.
  const TApplicationLaunch task = ChildTask("Gone", folder_.File("record"), "quick", true);
  EXPECT_TRUE(tasks_.LaunchTask(task));
  EXPECT_EQ(StoredLastRunTime("Gone"), clock_.Now().ToOleDate());
}

TEST_F(LauncherTaskTest, AFailedRecordIsLoggedAndReportedAsFailure) {
  const TApplicationLaunch task = ChildTask("Unsafe", folder_.File("record"), "quick", true);
  AddTask(task);
  // The program itself can start; what fails is storing its run time afterwards, because the key
  // is open to other users. LaunchTask then returns false with the "unknown error" text and not
  // the one for a program that could not be started.
  chmod(TaskFolder("Unsafe").c_str(), 0777);
  EXPECT_FALSE(tasks_.LaunchTask(task));
  const Texts log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Uygulama çalıştırılırken bilinmeyen bir hata oluştu.");
  EXPECT_EQ(log.back(), "Güvensiz kayıt deposu: '" + TaskFolder("Unsafe") + "' başka kullanıcılarca değiştirilebilir");
}

}  // namespace
}  // namespace nvq
