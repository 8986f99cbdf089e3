// Running a real program from a test: arguments without a shell, extra environment
// variables, standard output and error captured, exit status returned.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace nvq::test {

struct ProgramResult {
  int ExitCode = -1;  // -1 when the program did not end normally
  std::string Stdout;
  std::string Stderr;
};

// Runs AArgs[0] (a path) with AArgs and the test's environment plus AEnvironment
// ("NAME", "value"), in AWorkingFolder when not empty, with AInput as its standard input
// (empty: /dev/null), and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& AArgs,
                         const std::vector<std::pair<std::string, std::string>>& AEnvironment = {},
                         const std::string& AWorkingFolder = "", const std::string& AInput = "");

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// Starts AArgs[0] (a path) with AArgs and the test's environment plus AEnvironment, standard
// input and output on /dev/null, and returns at once with its process id (never -1: a program
// that cannot be started throws std::runtime_error).
pid_t StartProgram(const std::vector<std::string>& AArgs, const TEnvironment& AEnvironment = {});
// Waits for a program StartProgram started; its exit status, or -1 when it did not end normally.
int WaitProgram(pid_t APid);

// AEnvironment plus what starts a program's clock at AStart ("YYYY-MM-DD HH:MM:SS") and lets it
// run on from there: libfaketime preloaded.
TEnvironment WithFakeClock(const std::string& AStart, TEnvironment AEnvironment = {});

}  // namespace nvq::test
