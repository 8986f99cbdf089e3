// fork/exec with the child's output sent to temporary files, read back after it ends.
#include "tests/support/child_process.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace nvq::test {

// Starts real programs by fork and exec without a shell, so arguments arrive unsplit. RunProgram
// waits and returns the status with the output; StartProgram returns at once, and its process id
// goes to WaitProgram to collect the status. Output is captured in files rather than pipes, so a
// child that writes a lot cannot block on a full pipe while the parent waits.
ProgramResult RunProgram(const std::vector<std::string>& AArgs,
                         const std::vector<std::pair<std::string, std::string>>& AEnvironment,
                         const std::string& AWorkingFolder, const std::string& AInput) {
  TempFolder capture;
  const std::string outPath = capture.File("stdout"), errPath = capture.File("stderr");
  const std::string inPath = AInput.empty() ? "/dev/null" : capture.File("stdin");
  if (!AInput.empty()) WriteFile(inPath, AInput);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    for (const auto& [name, value] : AEnvironment) setenv(name.c_str(), value.c_str(), 1);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open(inPath.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The child leaves by _exit so that it neither flushes the test's copied stdio buffers nor
    // runs its exit handlers. Status 126 means the folder could not be entered, 127 that exec
    // failed.
    if (!AWorkingFolder.empty() && chdir(AWorkingFolder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Runs after chdir, so a relative program path is resolved from AWorkingFolder.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait and make it return -1, so it is tried again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  ProgramResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Stdout = ReadFile(outPath);
  result.Stderr = ReadFile(errPath);
  return result;
}

pid_t StartProgram(const std::vector<std::string>& AArgs, const TEnvironment& AEnvironment) {
  std::vector<char*> argv;
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    for (const auto& [name, value] : AEnvironment) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    // The parent has already returned by now, so a failed exec shows only as status 127 from
    // WaitProgram.
    _exit(127);
  }
  return pid;
}

int WaitProgram(pid_t APid) {
  int status = 0;
  while (waitpid(APid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEnvironment WithFakeClock(const std::string& AStart, TEnvironment AEnvironment) {
  AEnvironment.push_back({"LD_PRELOAD", NVQ_LIBFAKETIME});
  // The "@" makes libfaketime start at this time and run on; without it the clock would stand
  // still. Appended last, these entries win over earlier ones of the same name, because setenv
  // overwrites.
  AEnvironment.push_back({"FAKETIME", "@" + AStart});
  return AEnvironment;
}

}  // namespace nvq::test
