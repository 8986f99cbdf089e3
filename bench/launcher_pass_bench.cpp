// Launcher figures: the time of one pass over 1,000 tasks of which none is due (real store
// and log in a temporary folder), and the CPU the idle daemon uses between passes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launch_service.h"
#include "platform/regional_settings.h"

extern char** environ;

namespace {

using namespace nvq;

std::string MakeFolder() {
  std::string pattern = "/tmp/nvq-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

double MedianPassMilliseconds(const std::string& AFolder, int APasses) {
  const std::string registry = AFolder + "/registry";
  const DateTime now = DateTime::FromParts(2024, 3, 22, 8, 0);
  TRegistry store(registry);
  for (int i = 0; i < 1000; ++i) {
    TApplicationLaunch task;
    task.RegPath = "Task" + std::to_string(i);
    task.ApplicationTitle = task.RegPath;
    task.Executable = "/bin/true";
    task.ScheduleType = i % 2 ? stMinute : stDay;
    task.Period = 1;
    task.LastRunTime = now.ToOleDate();
    task.ScheduledTime = DateTime::FromParts(1899, 12, 30, 8, 0).ToOleDate();
    store.WriteKey(std::string(kTaskListKey) + "\\" + task.RegPath, TaskValues(task));
  }
  const FixedClock clock(now.AddSeconds(30));
  const TRegionalSettings regional = TRegionalSettings::Turkish();
  TAppLaunchLog log(AFolder + "/logs/AppLaunch.log", clock, ':');
  TScheduledTasks tasks(log, clock, regional, registry);
  TNvqAppLaunchService service(log, tasks);
  std::vector<double> times;
  for (int i = 0; i < APasses; ++i) {
    const auto start = std::chrono::steady_clock::now();
    service.tmrLaunchTimer();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("pass over 1000 tasks, none due: median %.2f ms, min %.2f ms, max %.2f ms (%d passes)\n",
              times[times.size() / 2], times.front(), times.back(), APasses);
  return times[times.size() / 2];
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

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::stoi(argv[1]) : 21;
  const int idleSeconds = argc > 2 ? std::stoi(argv[2]) : 20;
  const std::string folder = MakeFolder();
  MedianPassMilliseconds(folder, passes);
  IdleCost(folder, idleSeconds);
  std::filesystem::remove_all(folder);
  return 0;
}
