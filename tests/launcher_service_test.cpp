// The launcher's shell: the log file's form and size rule, the skeleton of a pass, the
// pass timer, stop and pause while a pass runs, the daemon process with its signals and
// service-manager notifications, and INSTALL/UNINSTALL against a temporary unit folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "launcher/launch_service.h"
#include "launcher/service_install.h"
#include "platform/utf16.h"
#include "tests/launcher_log_reader.h"
#include "tests/launcher_program_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

using namespace std::chrono_literals;
using test::ReadAppLaunchLogTexts;
using test::ReadFile;
using test::TempFolder;
using Texts = std::vector<std::string>;

// The tasks in these tests start this helper, whose first parameter names a record file; the tests
// follow its progress through the start and end lines that appear there.
const std::string kChild = std::string(NVQ_BIN_DIR) + "/nvq-test-child";

// Polls until the condition holds or five seconds have passed.
bool Eventually(const std::function<bool()>& ACondition) {
  // 500 rounds of 10 ms make up the five seconds; the time the condition itself takes comes on top
  // of that.
  for (int i = 0; i < 500; ++i) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // A last look after the final sleep, so that a condition which came true during those 10 ms
  // still counts.
  return ACondition();
}

TEST(AppLaunchLogTest, WritesUtf16EntriesWithTheRegionalTimeSeparator) {
  const TempFolder folder;
  const FixedClock clock(DateTime::FromParts(2024, 3, 22, 8, 5, 9, 7));
  // Neither "new" nor "new/Logs" exists yet, so the log has to create the whole chain of folders
  // before its first entry.
  TAppLaunchLog log(folder.File("new/Logs/AppLaunch.log"), clock, '.');
  log.AddToLog("Çalışıyor\r\nikinci satır");
  // An empty text still makes a complete entry: stamp, tab and line end, as the second half of the
  // expected bytes shows.
  log.AddToLog("");
  EXPECT_EQ(ReadFile(log.FileName()),
            Utf8ToUtf16Le("2024-03-22 - 08.05.09.007\tÇalışıyor\r\nikinci satır\r\n2024-03-22 - 08.05.09.007\t\r\n"));
  // The first two bytes must already be the "2" of the year as one UTF-16LE unit. The length is
  // given explicitly because the literal contains a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(ReadFile(log.FileName()).substr(0, 2), std::string("2\0", 2)) << "no byte-order mark";
}

TEST(AppLaunchLogTest, LosesEntriesSilentlyWhenTheFileCannotBeWritten) {
  const TempFolder folder;
  // With a plain file in the place of the parent folder, creating the log fails for every user,
  // root included, which permission bits would not ensure.
  test::WriteFile(folder.File("not-a-folder"), "x");
  const FixedClock clock{DateTime()};
  TAppLaunchLog log(folder.File("not-a-folder/AppLaunch.log"), clock, ':');
  // Neither call may throw: an exception escaping here would fail the test.
  log.AddToLog("lost");
  log.LimitSize();
  EXPECT_EQ(ReadFile(folder.File("not-a-folder")), "x");
}

TEST(AppLaunchLogTest, NeverWritesThroughALinkPutInPlaceOfTheLog) {
  const TempFolder folder;
  const FixedClock clock{DateTime()};
  test::WriteFile(folder.File("target"), "precious");
  TAppLaunchLog log(folder.File("AppLaunch.log"), clock, ':');
  // A symbolic link can be told from a plain file by its type, but a hard link is itself a plain
  // file that shares the target's data, so refusing symbolic links alone would not get through the
  // second round.
  for (const bool hardLink : {false, true}) {
    // Removes the link of the round before and leaves its target alone; in the first round there
    // is nothing to remove, which is no error.
    std::filesystem::remove(log.FileName());
    if (hardLink)
      std::filesystem::create_hard_link(folder.File("target"), log.FileName());
    else
      std::filesystem::create_symlink(folder.File("target"), log.FileName());
    // Entries are written both outside a pass and between BeginPass and EndPass, so the rule is
    // checked in both states of the log.
    log.AddToLog("outside a pass");
    log.BeginPass();
    log.AddToLog("in a pass");
    log.EndPass();
    EXPECT_EQ(ReadFile(folder.File("target")), "precious") << (hardLink ? "hard link" : "symbolic link");
  }
  std::filesystem::remove(log.FileName());
  log.AddToLog("again");
  EXPECT_EQ(ReadAppLaunchLogTexts(log.FileName()), Texts{"again"}) << "a plain file is written again";
}

// The reader joins a line without a stamp to the entry before it, so entries torn or mixed by the
// other thread would lower the count of 400 or change a text so that it no longer equals "a".
TEST(AppLaunchLogTest, EntriesFromTwoThreadsAreAllKept) {
  const TempFolder folder;
  const FixedClock clock{DateTime()};
  TAppLaunchLog log(folder.File("AppLaunch.log"), clock, ':');
  const auto writer = [&](const std::string& AText) {
    for (int i = 0; i < 200; ++i) log.AddToLog(AText);
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  const Texts texts = ReadAppLaunchLogTexts(log.FileName());
  EXPECT_EQ(texts.size(), 400u);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "a"), 200);
}

// Each test gets its own folder with a log and a task store, and a clock fixed at 08:00, so
// schedules and stamps do not depend on when the suite runs.
class LaunchServiceTest : public ::testing::Test {
 protected:
  std::string RegistryFolder() const { return folder_.File("registry"); }
  void AddTask(const std::string& AName, const std::string& AParams, bool AWaitFor) {
    TApplicationLaunch task;
    task.RegPath = AName;
    task.ApplicationTitle = AName;
    task.Executable = kChild;
    task.Params = AParams;
    // A minute schedule with period 1 makes the task due in the pass under test, although the
    // clock stands still.
    task.ScheduleType = stMinute;
    task.Period = 1;
    task.WaitFor = AWaitFor;
    // The task goes into the store on disk, one key per task name below the task list key; the
    // service under test finds it through tasks_, which is built on the same folder.
    TRegistry(RegistryFolder()).WriteKey(std::string(kTaskListKey) + "\\" + AName, TaskValues(task));
  }
  Texts Log() const { return ReadAppLaunchLogTexts(log_.FileName()); }

  // Members are built in the order they are declared: log_ needs folder_ and clock_, and tasks_
  // needs all the others, so moving one up would hand over something not yet built.
  TempFolder folder_;
  FixedClock clock_{DateTime::FromParts(2024, 3, 22, 8, 0)};
  TRegionalSettings regional_ = TRegionalSettings::Turkish();
  TAppLaunchLog log_{folder_.File("logs/AppLaunch.log"), clock_, ':'};
  TScheduledTasks tasks_{log_, clock_, regional_, RegistryFolder()};
};

TEST_F(LaunchServiceTest, APassStartsDueTasksOneAfterAnother) {
  const std::string record = folder_.File("record");
  // The first task is waited for and takes its time; were the second started too early, its start
  // line would land before the first one's end line.
  AddTask("1-first", record + " sleep:200", true);
  AddTask("2-second", record + " quick", false);
  TNvqAppLaunchService service(log_, tasks_);
  service.tmrLaunchTimer();
  // The last "end" lies behind the first only when there are two of them; with one, both searches
  // give the same position, and with none both give npos. The wait is needed because the second
  // task is not waited for and may outlive the pass.
  ASSERT_TRUE(Eventually([&] { return ReadFile(record).rfind("end\n") > ReadFile(record).find("end\n"); }));
  // The second started only once the first, which is waited for, had ended.
  EXPECT_NE(ReadFile(record).find("end\nstart\n"), std::string::npos) << ReadFile(record);
  const Texts log = Log();
  EXPECT_EQ(log.front(), "Uygulama çalıştırma işlemi başlıyor...");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Uygulama başarıyla çalıştırıldı"), 2);
  EXPECT_EQ(log[log.size() - 3], "Uygulama listesi temizleniyor...");
  EXPECT_EQ(log.back(), "Uygulama çalıştırma işlemi bitti.");
}

TEST_F(LaunchServiceTest, DeletesTheLogOnlyWhenLargerThanOneMebibyte) {
  TNvqAppLaunchService service(log_, tasks_);
  // Exactly the limit must be kept and a single byte more must be deleted, so the two sizes pin
  // the comparison as "greater than".
  for (const long long size : {TAppLaunchLog::kSizeLimit, TAppLaunchLog::kSizeLimit + 1}) {
    std::filesystem::create_directories(folder_.File("logs"));
    test::WriteFile(log_.FileName(), std::string(static_cast<size_t>(size), 'x'));
    service.tmrLaunchTimer();
    const std::string content = ReadFile(log_.FileName());
    // The pass writes its own entries in either case, so only the beginning of the file tells: the
    // old filler if it was kept, a stamp if the log was started anew.
    const bool kept = content.substr(0, 4) == "xxxx";
    EXPECT_EQ(kept, size == TAppLaunchLog::kSizeLimit) << size;
    if (!kept) {
      EXPECT_EQ(Log().front(), "Uygulama çalıştırma işlemi başlıyor...");
    }
  }
}

TEST(PassTimerTest, PassesNeverOverlapAndEachWaitsAFullIntervalAfterTheLast) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> passes;
  // The handler reaches the timer through this pointer, so it is declared before the handler, and
  // the timer is enabled only after the pointer has been set.
  std::unique_ptr<TPassTimer> timer;
  std::atomic<int> running{0};
  bool overlapped = false;
  timer = std::make_unique<TPassTimer>(50ms, [&] {
    // The handler switches the timer off for its own duration and on again as its last step, so
    // the next interval counts from the end of a pass and not from its start.
    timer->SetEnabled(false);
    // fetch_add returns the value before the addition: 0 when this pass is alone, 1 or more when
    // another has not finished.
    overlapped = overlapped || running.fetch_add(1) != 0;
    const auto start = Clock::now();
    // The first pass lasts 150 ms, three times the interval. A timer that counted from the start
    // of a pass would fire again at once or overlap, and the checks below would show it.
    std::this_thread::sleep_for(passes.empty() ? 150ms : 10ms);
    passes.emplace_back(start, Clock::now());
    running.fetch_sub(1);
    // Terminate comes before the timer is enabled again, so this also checks that enabling a
    // terminated timer brings no fourth pass and Run still returns.
    if (passes.size() == 3) timer->Terminate();
    timer->SetEnabled(true);
  });
  const auto enabledAt = Clock::now();
  timer->SetEnabled(true);
  timer->SetEnabled(true);  // enabling again does not restart the interval
  timer->Run();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_FALSE(overlapped);
  EXPECT_GE(passes[0].first - enabledAt, 50ms);
  // Measured from the end of one pass to the start of the next; the 150 ms of the first pass must
  // not count towards the interval.
  for (size_t i = 1; i < passes.size(); ++i) EXPECT_GE(passes[i].first - passes[i - 1].second, 50ms) << i;
}

TEST_F(LaunchServiceTest, StopIsAnsweredWhileAPassWaitsButThePassFinishes) {
  const std::string record = folder_.File("record");
  const std::string fifo = folder_.File("fifo");
  // Reading a FIFO blocks until somebody opens it for writing, so the child, and the pass waiting
  // for it, stand still for as long as the test wants.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  AddTask("Waited", record + " fifo:" + fifo, true);
  TNvqAppLaunchService service(log_, tasks_, 20ms);
  // Two threads share the service: this one runs the message loop and with it the passes, the
  // other goes through start and execute and returns on a stop. That split lets controls be
  // answered while a pass is blocked.
  std::thread main([&] { service.RunMessageLoop(); });
  std::atomic<bool> serviceEnded{false};
  std::thread control([&] {
    service.ServiceStart();
    service.ServiceExecute();
    serviceEnded = true;
  });
  // Once the child has recorded its start, the pass is certainly under way, so the controls below
  // arrive in the middle of it.
  ASSERT_TRUE(Eventually([&] { return ReadFile(record).find("start") != std::string::npos; }));

  service.PostControl(scPause);
  ASSERT_TRUE(Eventually([&] { return service.State() == ssPaused; }));
  service.PostControl(scStop);
  EXPECT_TRUE(Eventually([&] { return serviceEnded.load(); })) << "the stop waits for nothing";
  EXPECT_EQ(service.State(), ssStopped);
  control.join();
  // The last entry is still the one written before the child was started; the pass has logged
  // neither a result nor its end.
  EXPECT_NE(Log().back().find(" komut satırı çalıştırılacak"), std::string::npos) << "the pass still waits";

  // Opening the FIFO for writing releases the child, the pass runs to its end, and only then can
  // the message loop return and the join succeed.
  test::WriteFile(fifo, "go\n");
  main.join();
  const Texts log = Log();
  EXPECT_EQ(log[0], "Starting service...");
  EXPECT_EQ(log[1], "Service Execute");
  EXPECT_EQ(log.back(), "Uygulama çalıştırma işlemi bitti.");
  // With an interval of 20 ms, another pass would soon follow if the stop did not prevent it.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Uygulama çalıştırma işlemi başlıyor..."), 1)
      << "no pass after the stop";
}

TEST_F(LaunchServiceTest, PassesGoOnWhilePaused) {
  TNvqAppLaunchService service(log_, tasks_, 10ms);
  std::thread main([&] { service.RunMessageLoop(); });
  std::thread control([&] {
    service.ServiceStart();
    service.ServiceExecute();
  });
  service.PostControl(scPause);
  const auto passes = [&] {
    // The store holds no task here, yet a pass still logs its end, so counting that entry counts
    // the passes.
    const Texts log = Log();
    return std::count(log.begin(), log.end(), "Uygulama çalıştırma işlemi bitti.");
  };
  ASSERT_TRUE(Eventually([&] { return service.State() == ssPaused; }));
  const auto before = passes();
  // Two more are needed: one pass may already have been running when the count was taken, but the
  // second must have begun while the service was paused.
  EXPECT_TRUE(Eventually([&] { return passes() >= before + 2; }));
  service.PostControl(scContinue);
  EXPECT_TRUE(Eventually([&] { return service.State() == ssRunning; }));
  service.PostControl(scStop);
  control.join();
  main.join();
}

// A datagram socket standing in for systemd's notification socket.
class TNotifySocket {
 public:
  explicit TNotifySocket(const std::string& APath) : FPath(APath) {
    FFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, APath.c_str(), sizeof address.sun_path - 1);
    if (bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
    // Without a limit a daemon that never reports would hang the suite; after ten seconds Receive
    // returns a text that no expectation matches.
    timeval timeout{10, 0};
    setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~TNotifySocket() { close(FFd); }
  std::string Receive() {
    char buffer[512];
    const ssize_t n = recv(FFd, buffer, sizeof buffer, 0);
    // A datagram arrives whole, so one call gives exactly one message, and messages sent in quick
    // succession are not run together.
    return n < 0 ? "(timeout)" : std::string(buffer, static_cast<size_t>(n));
  }

 private:
  std::string FPath;
  int FFd;
};

TEST(RunvaleDaemonTest, RunsInTheForegroundAndAnswersSignals) {
  const TempFolder folder;
  // The socket must be bound before the daemon starts, or its first message would have nowhere to
  // go.
  TNotifySocket notify(folder.File("notify"));
  const pid_t pid = test::SpawnRunvale({}, {{"NVQ_LOG_DIR", folder.File("logs")},
                                             {"NVQ_REGISTRY_DIR", folder.File("registry")},
                                             {"NOTIFY_SOCKET", folder.File("notify")}});
  // Wait for READY before sending signals: the default action of SIGUSR1 and SIGUSR2 ends a
  // process, so one sent before the daemon is prepared could kill it.
  EXPECT_EQ(notify.Receive(), "READY=1\nSTATUS=Çalışıyor");
  kill(pid, SIGUSR1);
  EXPECT_EQ(notify.Receive(), "STATUS=Duraklatıldı");
  kill(pid, SIGUSR2);
  EXPECT_EQ(notify.Receive(), "STATUS=Çalışıyor");
  kill(pid, SIGTERM);
  EXPECT_EQ(notify.Receive(), "STOPPING=1\nSTATUS=Durduruluyor");
  // 0 means that the daemon ended by itself; had SIGTERM killed it, WaitExitStatus would give 128
  // + 15 = 143.
  EXPECT_EQ(test::WaitExitStatus(pid), 0);
  EXPECT_EQ(ReadAppLaunchLogTexts(folder.File("logs/AppLaunch.log")), (Texts{"Starting service...", "Service Execute"}))
      << "no pass at start or stop";
}

TEST(RunvaleDaemonTest, ASecondDaemonOnTheSameStoreEndsAtOnce) {
  const TempFolder folder;
  TNotifySocket notify(folder.File("notify"));
  const std::map<std::string, std::string> environment{{"NVQ_LOG_DIR", folder.File("logs")},
                                                       {"NVQ_REGISTRY_DIR", folder.File("registry")},
                                                       {"NOTIFY_SOCKET", folder.File("notify")}};
  const pid_t first = test::SpawnRunvale({}, environment);
  // The second daemon may start only after this message, when the first is known to hold the
  // store; otherwise either of them could win.
  ASSERT_EQ(notify.Receive(), "READY=1\nSTATUS=Çalışıyor");

  // Returns only when the second process has ended, so a second daemon that kept running would
  // block the test here.
  const test::TRunResult second = test::RunRunvale({}, environment);
  EXPECT_EQ(second.Status, 1);
  EXPECT_EQ(second.Err, "runvale: '" + folder.File("registry") + "' görev deposunu başka bir runvale hizmeti (süreç " +
                            std::to_string(first) + ") kullanıyor; bu ikinci hizmet başlatılmadı (kilit: " +
                            folder.File("registry") + "/runvale.lock).\n");
  // READY may arrive before both entries are in the file, so the test polls for them before
  // comparing the whole log.
  EXPECT_TRUE(Eventually([&] { return ReadAppLaunchLogTexts(folder.File("logs/AppLaunch.log")).size() >= 2; }));
  EXPECT_EQ(ReadAppLaunchLogTexts(folder.File("logs/AppLaunch.log")), (Texts{"Starting service...", "Service Execute"}))
      << "the second one neither started nor logged";

  kill(first, SIGTERM);
  // Both daemons were given the same notification socket, so any message from the second would be
  // read here in place of this one.
  EXPECT_EQ(notify.Receive(), "STOPPING=1\nSTATUS=Durduruluyor");
  EXPECT_EQ(test::WaitExitStatus(first), 0);
  // Once the first has ended, the store is free again.
  const pid_t third = test::SpawnRunvale({}, environment);
  EXPECT_EQ(notify.Receive(), "READY=1\nSTATUS=Çalışıyor");
  kill(third, SIGTERM);
  EXPECT_EQ(test::WaitExitStatus(third), 0);
}

class RunvaleInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where systemd runs, a recording stand-in takes systemctl's place.
    const std::string fake = folder_.File("bin/systemctl");
    std::filesystem::create_directories(folder_.File("bin"));
    // Each call adds one line with its arguments, so the order of the systemctl calls can be
    // checked afterwards.
    test::WriteFile(fake, "#!/bin/sh\necho \"$@\" >> " + folder_.File("systemctl.calls") + "\n");
    // The shell script is found through PATH only if it is executable.
    chmod(fake.c_str(), 0755);
    environment_ = {{"NVQ_SYSTEMD_UNIT_DIR", folder_.File("units")},
                    {"NVQ_LOG_DIR", folder_.File("my logs/%h")},
                    {"NVQ_REGISTRY_DIR", ""},
                    {"PATH", folder_.File("bin") + ":" + std::getenv("PATH")}};
  }
  std::string Unit() const { return ReadFile(folder_.File("units/NvqAppLaunchService.service")); }
  // This folder exists exactly where systemd is the running init system, which is the documented
  // way to ask.
  static bool Systemd() { return std::filesystem::is_directory("/run/systemd/system"); }

  TempFolder folder_;
  std::map<std::string, std::string> environment_;
};

TEST_F(RunvaleInstallTest, InstallsAndUninstallsWithAnySwitchForm) {
  // Slash or dash, any mix of case, with and without the silent switch; each round installs and
  // then uninstalls, so the next starts without a unit.
  const std::vector<std::vector<std::string>> forms = {{"/INSTALL"}, {"-install"}, {"-InStAlL", "/silent"}};
  for (const auto& form : forms) {
    const test::TRunResult installed = test::RunRunvale(form, environment_);
    EXPECT_EQ(installed.Status, 0) << installed.Err;
    const bool silent = form.size() == 2;
    // The message must open the output when not silent and must not do so when silent; the
    // comparison with !silent covers both in one check.
    EXPECT_EQ(installed.Out.find("NvqAppLaunchService hizmeti kuruldu: " + folder_.File("units/NvqAppLaunchService.service")) == 0,
              !silent)
        << installed.Out;
    if (!Systemd()) {
      EXPECT_NE(installed.Err.find("systemd çalışmıyor"), std::string::npos) << installed.Err;
    }
    EXPECT_NE(Unit().find("\nDescription=Bu hizmet belirli saatlerde ve günlerde otomatik uygulama çalıştırmaktır.\n"),
              std::string::npos);
    EXPECT_NE(Unit().find("\nExecStart=\"" + test::kRunvale + "\"\n"), std::string::npos) << Unit();
    // The %h of the folder name appears as %%h, because systemd would otherwise replace it with a
    // home directory.
    EXPECT_NE(Unit().find("\nEnvironment=\"NVQ_LOG_DIR=" + folder_.File("my logs/%%h") + "\"\n"), std::string::npos)
        << Unit();
    EXPECT_EQ(Unit().find("NVQ_REGISTRY_DIR"), std::string::npos) << "an empty setting is not carried";
    EXPECT_NE(Unit().find("\nType=notify\n"), std::string::npos);
    EXPECT_NE(Unit().find("\nWantedBy=multi-user.target\n"), std::string::npos);

    // Uninstalls in the style of the install switch: "/INSTALL" is followed by "/UNINSTALL", the
    // two dash forms by "-uninstall".
    const test::TRunResult removed = test::RunRunvale({form[0] == "/INSTALL" ? "/UNINSTALL" : "-uninstall"}, environment_);
    EXPECT_EQ(removed.Status, 0) << removed.Err;
    EXPECT_FALSE(test::FileExists(folder_.File("units/NvqAppLaunchService.service")));
  }
  if (Systemd()) {
    EXPECT_NE(ReadFile(folder_.File("systemctl.calls")).find("daemon-reload\nenable NvqAppLaunchService.service\n"),
              std::string::npos);
  }
}

TEST_F(RunvaleInstallTest, ReportsWhatCannotBeDone) {
  const test::TRunResult notInstalled = test::RunRunvale({"/UNINSTALL", "/SILENT"}, environment_);
  EXPECT_EQ(notInstalled.Status, 1);
  EXPECT_NE(notInstalled.Err.find("NvqAppLaunchService hizmeti kurulu değil"), std::string::npos);

  // A plain file now stands where the unit folder belongs, so writing the unit fails whatever
  // rights the user has.
  test::WriteFile(folder_.File("units"), "a file where the folder should be");
  const test::TRunResult unwritable = test::RunRunvale({"/INSTALL"}, environment_);
  EXPECT_EQ(unwritable.Status, 1);
  EXPECT_NE(unwritable.Err.find("NvqAppLaunchService hizmeti kurulamadı"), std::string::npos) << unwritable.Err;

  // Status 2 marks a command line that makes no sense, such as contradictory or unknown switches;
  // status 1 above marks a valid request that could not be carried out.
  const test::TRunResult both = test::RunRunvale({"/INSTALL", "/UNINSTALL"}, environment_);
  EXPECT_EQ(both.Status, 2);
  const test::TRunResult unknown = test::RunRunvale({"/INSTAL"}, environment_);
  EXPECT_EQ(unknown.Status, 2);
  EXPECT_NE(unknown.Err.find("Bilinmeyen bağımsız değişken: /INSTAL"), std::string::npos);
}

TEST(UnitFileTest, ValuesAreWrittenAsSystemdReadsThem) {
  // Each value is paired with its text inside the quoted Environment= line. "/srv/100%/%h" becomes
  // "/srv/100%%/%%h"; quotes and backslashes get a backslash, and a tab becomes \x09.
  const struct {
    const char* Value;
    const char* Written;
  } cases[] = {
      {"/srv/a$b/$HOME", "/srv/a$b/$HOME"},  // Environment= expands no variable
      {"/srv/100%/%h", "/srv/100%%/%%h"},    // but does expand specifiers
      {"/srv/\"q\"\\x", "/srv/\\\"q\\\"\\\\x"},
      {"/srv/tab\there", "/srv/tab\\x09here"},
  };
  const char* saved = std::getenv("NVQ_LOG_DIR");
  // The value is copied because the pointer from getenv may no longer be valid after setenv
  // changes the variable.
  const std::string restore = saved ? saved : "";
  for (const auto& c : cases) {
    setenv("NVQ_LOG_DIR", c.Value, 1);
    // The program path carries a dollar sign and a percent sign as well: in ExecStart the $x stays
    // as it is while 100% becomes 100%%.
    const std::string unit = UnitFileText("/opt/nvq $x/100%/runvale");
    EXPECT_NE(unit.find(std::string("\nEnvironment=\"NVQ_LOG_DIR=") + c.Written + "\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=\"/opt/nvq $x/100%%/runvale\"\n"), std::string::npos) << unit;
  }
  // A line break would end the setting in the middle of its value, so it is refused with an
  // exception rather than escaped.
  setenv("NVQ_LOG_DIR", "/srv/line\nbreak", 1);
  EXPECT_THROW(UnitFileText("/opt/runvale"), std::invalid_argument);
  // With the variable gone, only the control character in the program path can cause the second
  // exception.
  unsetenv("NVQ_LOG_DIR");
  EXPECT_THROW(UnitFileText("/opt/run\x01vale"), std::invalid_argument);
  if (saved) setenv("NVQ_LOG_DIR", restore.c_str(), 1);
}

// Where the installation's Settings.xml names the log folder the unit leaves it to that file,
// so the service, the programs it starts and the operator's tools read one place; without it
// the installing shell's NVQ_LOG_DIR is carried as before. runvale itself reads the file
// beside its program.
TEST(UnitFileTest, LogFolderComesFromTheInstallationSettings) {
  TempFolder folder;
  const test::ScopedEnv logDir("NVQ_LOG_DIR", "/srv/kabuk");
  const std::string program = folder.File("runvale");
  EXPECT_NE(UnitFileText(program).find("\nEnvironment=\"NVQ_LOG_DIR=/srv/kabuk\"\n"), std::string::npos);
  // The folder name is relative and has spaces around it; the runs below find the log in "gunluk"
  // beside the program, so the name is trimmed and resolved against the installation's folder.
  test::WriteFile(folder.File("Settings.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Ayarlar>"
                                               "<GunlukKlasoru> gunluk </GunlukKlasoru></Ayarlar>\n");
  EXPECT_EQ(UnitFileText(program).find("NVQ_LOG_DIR"), std::string::npos) << UnitFileText(program);

  // The program is copied next to the Settings.xml written above, because it looks for that file
  // beside itself and not in the current folder.
  std::filesystem::copy_file(std::string(NVQ_BIN_DIR) + "/runvale", program);
  std::filesystem::create_directories(folder.File("gunluk"));
  // This log starts with a byte-order mark, which TAppLaunchLog does not write; the log command
  // has to read such a file too.
  test::WriteFile(folder.File("gunluk/AppLaunch.log"), "\xFF\xFE" + Utf8ToUtf16Le("kurulumun günlüğü\r\n"));
  for (const char* shell : {"", "/yok/boyle/klasor"}) {
    const test::ScopedEnv override("NVQ_LOG_DIR", shell);
    const test::ProgramResult log = test::RunProgram({program, "log"});
    // An empty NVQ_LOG_DIR counts as not set, so the folder from Settings.xml is used and the
    // status is 0. The other value wins over the file and names a folder without a log, hence
    // status 1.
    EXPECT_EQ(log.ExitCode, *shell ? 1 : 0) << shell << ": " << log.Stderr;
    EXPECT_EQ(log.Stdout.find("kurulumun günlüğü") != std::string::npos, !*shell) << shell << ": " << log.Stdout;
  }
}

TEST(UnitFileTest, CarriesTheLocaleOfTheInstallingShell) {
  // LC_ALL is empty while the last three are given as null; either way no line for them may appear
  // in the unit.
  const test::ScopedEnv lang("LANG", "tr_TR.UTF-8"), time("LC_TIME", "tr_TR.UTF-8"), all("LC_ALL", ""),
      language("LANGUAGE", nullptr), numeric("LC_NUMERIC", nullptr), messages("LC_MESSAGES", nullptr);
  const std::string unit = UnitFileText("/opt/nvq/runvale");
  EXPECT_NE(unit.find("\nEnvironment=\"LANG=tr_TR.UTF-8\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nEnvironment=\"LC_TIME=tr_TR.UTF-8\"\n"), std::string::npos) << unit;
  for (const char* unset : {"LC_ALL", "LANGUAGE", "LC_NUMERIC", "LC_MESSAGES"})
    EXPECT_EQ(unit.find(std::string("Environment=\"") + unset + "="), std::string::npos) << unset;
}

TEST_F(RunvaleInstallTest, WarnsWhenTheInstallingShellsLocaleIsMissingHere) {
  const struct {
    const char* Lang;
    const char* Warning;
  } cases[] = {
      {"tr_TR.UTF-8", nullptr},
      {"xx_XX.UTF-8", "Uyarı: yerel ayar bu makinede kurulu değil: LANG=xx_XX.UTF-8"},
      {"", "Uyarı: kuran kabukta LANG ya da LC_* ayarlı değil"},
  };
  // The first case expects no warning, so it needs the tr_TR.UTF-8 locale installed on the machine
  // that runs the suite.
  for (const auto& c : cases) {
    std::map<std::string, std::string> environment = environment_;
    environment["LANG"] = c.Lang;
    // The other locale variables are emptied rather than left out, because SpawnRunvale would pass
    // on this process's own values for names missing from the map.
    for (const char* variable : kLocaleVariables)
      if (std::string(variable) != "LANG") environment[variable] = "";
    const test::TRunResult installed = test::RunRunvale({"/INSTALL", "/SILENT"}, environment);
    // A missing locale only warns: the installation still succeeds, and the warning appears in
    // spite of /SILENT.
    EXPECT_EQ(installed.Status, 0) << installed.Err;
    // One fragment from each of the two warnings, so the case without a warning fails whichever of
    // them is printed.
    const bool warned = installed.Err.find("yerel ayar") != std::string::npos ||
                        installed.Err.find("LANG ya da LC_") != std::string::npos;
    EXPECT_EQ(warned, c.Warning != nullptr) << installed.Err;
    if (c.Warning) {
      EXPECT_NE(installed.Err.find(c.Warning), std::string::npos) << installed.Err;
    }
    EXPECT_EQ(Unit().find("Environment=\"LANG="), *c.Lang ? Unit().find(std::string("Environment=\"LANG=") + c.Lang + "\"\n")
                                                          : std::string::npos);
  }
}

class RunvaleLogTest : public ::testing::Test {
 protected:
  test::TRunResult Log(const std::vector<std::string>& AArguments) {
    std::vector<std::string> arguments{"log"};
    arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
    return test::RunRunvale(arguments, {{"NVQ_LOG_DIR", folder_.File("logs")}});
  }

  TempFolder folder_;
};

TEST_F(RunvaleLogTest, PrintsTheLogAsUtf8WholeOrItsLastEntries) {
  EXPECT_EQ(Log({}).Status, 1);
  // Position 0 means that the message opens the error output, with nothing printed before it.
  EXPECT_EQ(Log({}).Err.find("Günlük dosyası yok: '" + folder_.File("logs/AppLaunch.log") + "'"), 0u);
  FixedClock clock(DateTime::FromParts(2026, 12, 16, 16, 42, 0, 7));
  // Another time separator than ':', as some regional settings have.
  TAppLaunchLog log(folder_.File("logs/AppLaunch.log"), clock, '.');
  log.AddToLog("Starting service...");
  log.AddToLog("Satır bir\r\nsatır iki");
  log.AddToLog("Uygulama çalıştırılamadı!");
  log.AddToLog("Neden: '/opt/yok/postilla': Böyle bir dosya ya da dizin yok");
  // Ends with the tab, so that a search for the stamp plus the first word of a text finds the
  // beginning of an entry.
  const std::string stamp = "2026-12-16 - 16.42.00.007\t";
  // The expected output has plain line feeds, both between entries and inside the second one,
  // where the file holds CR LF.
  const std::string all = stamp + "Starting service...\n" + stamp + "Satır bir\nsatır iki\n" + stamp +
                          "Uygulama çalıştırılamadı!\n" + stamp + "Neden: '/opt/yok/postilla': Böyle bir dosya ya da dizin yok\n";
  // The log has four entries on five lines. "--tail 2" starts at the third entry; "--tail=3"
  // starts at the second and prints four lines, since entries are counted and not lines; 99
  // exceeds the number of entries and prints them all.
  const struct {
    std::vector<std::string> Arguments;
    std::string Out;
  } cases[] = {
      {{}, all},
      {{"--tail", "2"}, all.substr(all.find(stamp + "Uygulama"))},
      {{"--tail=3"}, all.substr(all.find(stamp + "Satır"))},  // an entry keeps all its lines
      {{"--tail", "99"}, all},
  };
  for (const auto& c : cases) {
    const test::TRunResult shown = Log(c.Arguments);
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_EQ(shown.Out, c.Out);
  }
  // Zero, a missing number, a word in place of a number and an unknown switch are all errors of
  // the command line, although a readable log exists.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--tail", "0"}, {"--tail"}, {"--tail", "x"}, {"-f"}})
    EXPECT_EQ(Log(wrong).Status, 2) << wrong.back();
}

TEST(RunvaleCommandLineTest, HelpAndVersion) {
  const test::TRunResult version = test::RunRunvale({"--version"}, {});
  EXPECT_EQ(version.Status, 0);
  // A reverse search that starts at position 0 can match only there, so this asks whether the
  // output begins with the program's name.
  EXPECT_EQ(version.Out.rfind("runvale ", 0), 0u);
  const test::TRunResult help = test::RunRunvale({"--help"}, {});
  EXPECT_EQ(help.Status, 0);
  for (const char* mention : {"/INSTALL", "runvale task add", "runvale log", "NVQ_SYSTEMD_UNIT_DIR", "NVQ_REGISTRY_DIR", "NVQ_LOG_DIR"})
    EXPECT_NE(help.Out.find(mention), std::string::npos) << mention;
}

}  // namespace
}  // namespace nvq
