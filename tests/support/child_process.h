// Running a real program from a test: arguments without a shell, extra environment
// variables, standard output and error captured, exit status returned.
#pragma once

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

// AEnvironment plus what starts a program's clock at AStart ("YYYY-MM-DD HH:MM:SS") and lets it
// run on from there: libfaketime preloaded.
TEnvironment WithFakeClock(const std::string& AStart, TEnvironment AEnvironment = {});

}  // namespace nvq::test
