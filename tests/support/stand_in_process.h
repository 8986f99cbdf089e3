// StandInProcess: a stand-in program from NVQ_BIN_DIR started as a child process with
// "--port 0"; it waits for the "listening on HOST:PORT" line the stand-ins print first, and
// ends the child (also on destruction). Header-only, so the benchmarks share it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nvq::test {

class StandInProcess {
 public:
  // Starts NVQ_BIN_DIR/AProgram --port 0 AOptions...; throws std::runtime_error when it does
  // not report its port within ten seconds.
  StandInProcess(const std::string& AProgram, const std::vector<std::string>& AOptions) {
    int fds[2];
    // Close-on-exec, so that no other child keeps this stand-in's pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {std::string(NVQ_BIN_DIR) + "/" + AProgram, "--port", "0"};
    args.insert(args.end(), AOptions.begin(), AOptions.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FOutput = fds[0];
    if (spawned != 0) {
      close(FOutput);
      FOutput = -1;
      FPid = -1;
      throw std::runtime_error("cannot start " + args[0]);
    }
    const std::string line = FirstLine();
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
      Stop();
      throw std::runtime_error(AProgram + " did not start: '" + line + "'");
    }
    FPort = std::atoi(line.c_str() + prefix.size());
  }
  ~StandInProcess() { Stop(); }
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  int Port() const { return FPort; }
  pid_t Pid() const { return FPid; }
  // "127.0.0.1:PORT".
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(FPort); }

  // Ends the process; its port is closed afterwards. Harmless when already stopped.
  void Stop() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int status = 0;
      waitpid(FPid, &status, 0);
      FPid = -1;
    }
    if (FOutput >= 0) {
      close(FOutput);
      FOutput = -1;
    }
  }

 private:
  std::string FirstLine() const {
    std::string line;
    char c = 0;
    while (line.size() < 200) {
      pollfd ready{FOutput, POLLIN, 0};
      if (poll(&ready, 1, 10'000) <= 0 || read(FOutput, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t FPid = -1;
  int FOutput = -1;
  int FPort = 0;
};

}  // namespace nvq::test
