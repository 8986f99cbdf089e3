// Running the real runvale program in the launcher's suites: with extra environment
// settings, its output captured, or in the background to be signalled.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace nvq::test {

const std::string kRunvale = std::string(NVQ_BIN_DIR) + "/runvale";

struct TRunResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Starts runvale with AArguments; AEnvironment adds to or replaces this process's
// variables. Standard output and error go to the given files ("" keeps ours).
inline pid_t SpawnRunvale(const std::vector<std::string>& AArguments,
                          const std::map<std::string, std::string>& AEnvironment,
                          const std::string& AOutFile = "", const std::string& AErrFile = "") {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!AEnvironment.contains(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : AEnvironment) environment.push_back(name + "=" + value);
  std::vector<std::string> arguments{kRunvale};
  arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  for (std::string& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!AOutFile.empty()) posix_spawn_file_actions_addopen(&actions, 1, AOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!AErrFile.empty()) posix_spawn_file_actions_addopen(&actions, 2, AErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, kRunvale.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + kRunvale);
  return pid;
}

inline int WaitExitStatus(pid_t APid) {
  int status = 0;
  waitpid(APid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs runvale to its end and captures what it printed.
inline TRunResult RunRunvale(const std::vector<std::string>& AArguments,
                             const std::map<std::string, std::string>& AEnvironment) {
  const TempFolder output;
  TRunResult result;
  result.Status = WaitExitStatus(SpawnRunvale(AArguments, AEnvironment, output.File("out"), output.File("err")));
  result.Out = ReadFile(output.File("out"));
  result.Err = ReadFile(output.File("err"));
  return result;
}

}  // namespace nvq::test
