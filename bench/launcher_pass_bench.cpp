// Launcher figures: one pass over 1,000 tasks of which none is due (real store and log in a
// temporary folder) next to the floor of that work, the system calls such a pass makes per
// task, and the CPU the idle daemon uses between passes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_support.h"
#include "launcher/launch_service.h"
#include "platform/process.h"
#include "platform/regional_settings.h"

extern char** environ;

namespace {

using namespace nvq;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kTasks = 1000;
const DateTime kLastRun = DateTime::FromParts(2024, 3, 22, 8, 0);

void WriteTasks(const std::string& ARegistry) {
  TRegistry store(ARegistry);
  for (int i = 0; i < kTasks; ++i) {
    TApplicationLaunch task;
    task.RegPath = "Task" + std::to_string(i);
    task.ApplicationTitle = task.RegPath;
    task.Executable = "/bin/true";
    task.ScheduleType = i % 2 ? stMinute : stDay;
    task.Period = 1;
    task.LastRunTime = kLastRun.ToOleDate();
    task.ScheduledTime = DateTime::FromParts(1899, 12, 30, 8, 0).ToOleDate();
    store.WriteKey(std::string(kTaskListKey) + "\\" + task.RegPath, TaskValues(task));
  }
}

// The daemon's pass as it runs in the service, with the clock fixed 30 s after the last runs.
class TPassRig {
 public:
  TPassRig(const std::string& ARegistry, const std::string& ALogFile)
      : FLog(ALogFile, FClock, ':'), FTasks(FLog, FClock, FRegional, ARegistry), FService(FLog, FTasks) {}
  void Pass() { FService.tmrLaunchTimer(); }

 private:
  FixedClock FClock{kLastRun.AddSeconds(30)};
  TRegionalSettings FRegional = TRegionalSettings::Turkish();
  TAppLaunchLog FLog;
  TScheduledTasks FTasks;
  TNvqAppLaunchService FService;
};

// What no pass can do without: open, read and close every task's values file, and write
// the pass's log in one go.
void Floor(const std::vector<std::string>& AValueFiles, const std::string& ALogFile, const std::string& ALogBytes) {
  char buffer[4096];
  for (const std::string& file : AValueFiles) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file);
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
  const int fd = open(ALogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, ALogBytes.data(), ALogBytes.size()) != static_cast<ssize_t>(ALogBytes.size()))
    throw std::runtime_error("cannot write " + ALogFile);
  close(fd);
}

void PassAgainstFloor(const std::string& AFolder, int APasses) {
  const std::string registry = AFolder + "/registry";
  const std::string logFile = AFolder + "/logs/AppLaunch.log";
  TPassRig rig(registry, logFile);
  // The log of one pass, from an empty file; the floor writes as many bytes.
  std::filesystem::remove(logFile);
  rig.Pass();
  std::string logBytes(static_cast<size_t>(std::filesystem::file_size(logFile)), 'x');
  std::vector<std::string> valueFiles;
  for (int i = 0; i < kTasks; ++i)
    valueFiles.push_back(registry + "/SOFTWARE/NVQ/ScheduledTasks/Task" + std::to_string(i) + "/values");

  std::vector<double> passes, floors;
  for (int i = 0; i < APasses; ++i) {
    auto start = std::chrono::steady_clock::now();
    rig.Pass();
    passes.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
    start = std::chrono::steady_clock::now();
    Floor(valueFiles, AFolder + "/floor.log", logBytes);
    floors.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
  }
  const double pass = bench::Median(passes), floor = bench::Median(floors);
  std::printf("pass over %d tasks, none due: median %.2f ms (min %.2f, max %.2f, %d passes)\n", kTasks, pass,
              *std::min_element(passes.begin(), passes.end()), *std::max_element(passes.begin(), passes.end()),
              APasses);
  std::printf("floor (read the %d task files, write the pass's %zu-byte log once): median %.2f ms\n", kTasks,
              logBytes.size(), floor);
  std::printf("pass / floor: %.2f (goal <= 2)\n", pass / floor);
}

// The "calls" column of the total line of strace -c.
std::optional<long long> TotalCalls(const std::string& AStraceSummary) {
  std::istringstream lines(AStraceSummary);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("total") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string percent, seconds, usecs;
    long long calls = 0;
    if (fields >> percent >> seconds >> usecs >> calls) return calls;
  }
  return std::nullopt;
}

std::optional<long long> CountCalls(const std::string& AFolder, int APasses) {
  const std::string summary = AFolder + "/strace.txt";
  std::vector<std::string> words{"strace", "-f", "-c", "-o", summary, std::filesystem::read_symlink("/proc/self/exe"),
                                 "--passes-only", AFolder, std::to_string(APasses)};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // strace's own report stays out of the figures printed here.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp("strace", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream in(summary);
  return TotalCalls(std::string((std::istreambuf_iterator<char>(in)), {}));
}

// Calls of a pass: the difference between runs of 1 and 1 + N passes over the same
// store, so the set-up of the process and of the store drops out.
void SystemCallsPerTask(const std::string& AFolder) {
  if (!FindProgram("strace")) {
    std::printf("system calls per task: strace not installed (scripts/install-deps.sh installs it)\n");
    return;
  }
  constexpr int kExtra = 10;
  const std::optional<long long> one = CountCalls(AFolder, 1);
  const std::optional<long long> more = CountCalls(AFolder, 1 + kExtra);
  if (!one || !more) {
    std::printf("system calls per task: strace could not count (ptrace not allowed here?)\n");
    return;
  }
  const double perPass = static_cast<double>(*more - *one) / kExtra;
  std::printf("system calls per pass: %.0f, per task: %.1f (goal <= 10; strace -f -c, %d passes less 1)\n",
              perPass, perPass / kTasks, 1 + kExtra);
}

// utime + stime of a process in clock ticks, from /proc/PID/stat.
long long CpuTicks(pid_t APid) {
  std::ifstream in("/proc/" + std::to_string(APid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

void IdleCost(const std::string& AFolder, int ASeconds) {
  const std::string program = std::string(NVQ_BIN_DIR) + "/runvale";
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  environment.push_back("NVQ_LOG_DIR=" + AFolder + "/idle-logs");
  environment.push_back("NVQ_REGISTRY_DIR=" + AFolder + "/idle-registry");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    std::printf("cannot start %s\n", program.c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long long before = CpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(ASeconds));
  const long long after = CpuTicks(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  const double cpuMs = static_cast<double>(after - before) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("idle daemon between passes: %.0f ms CPU in %d s (%.4f %%)\n", cpuMs, ASeconds,
              cpuMs / (ASeconds * 10.0));
}

}  // namespace

// launcher_pass_bench [PASSES [IDLE-SECONDS]]
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--passes-only") {
    // Run under strace by SystemCallsPerTask: passes over the store made by the parent.
    TPassRig rig(std::string(argv[2]) + "/registry", std::string(argv[2]) + "/strace-logs/AppLaunch.log");
    for (int i = std::stoi(argv[3]); i > 0; --i) rig.Pass();
    return 0;
  }
  const int passes = argc > 1 ? std::stoi(argv[1]) : 21;
  const int idleSeconds = argc > 2 ? std::stoi(argv[2]) : 20;
  const bench::ScratchFolder folder;
  WriteTasks(folder.Path() + "/registry");
  PassAgainstFloor(folder.Path(), passes);
  SystemCallsPerTask(folder.Path());
  IdleCost(folder.Path(), idleSeconds);
  return 0;
}
