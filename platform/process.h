// Starting programs without a shell: Windows-style command lines split into arguments,
// children detached into their own session with /dev/null for their standard streams,
// and every child reaped, whether it is waited for or not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvq {

// Splits a command line by the rules of the Microsoft C runtime: blanks and tabs
// separate arguments; double quotes group and are removed; 2n backslashes before a
// quote give n backslashes and the quote groups, 2n+1 give n backslashes and a literal
// quote; "" inside a quoted part gives one literal quote; other backslashes are kept.
// The first argument (the program) follows the simpler rule for program names: quotes
// only group, backslashes are always literal.
std::vector<std::string> SplitCommandLine(std::string_view ACommandLine);

// The file a program name refers to: a name holding '/' as given, any other through the
// PATH search (/usr/local/bin:/usr/bin:/bin when PATH is unset). nullopt when no
// executable regular file is found.
std::optional<std::string> FindProgram(const std::string& AProgram);

// Why AProgram cannot be started as things stand, for people: the name and the system's
// own error text in the language of the locale ("'/opt/yok/postilla': No such file or
// directory"), or that a bare name is not on PATH. nullopt when FindProgram finds it.
std::optional<std::string> ProgramProblem(const std::string& AProgram);

// This process's environment, "NAME=value" entries in their order.
std::vector<std::string> CurrentEnvironment();

// The outcome of a start: true when the program was started, else why not.
struct TProgramStart {
  std::string Failure;  // empty when started; else the reason, as ProgramProblem words it
  explicit operator bool() const { return Failure.empty(); }
};

// Starts AArguments[0] (found with FindProgram) with the arguments, in a new session,
// with stdin, stdout and stderr on /dev/null, the environment AEnvironment ("NAME=value"
// entries; this process's own in the form without it), this process's current folder,
// no other open file, default signal handling and an empty signal mask.
// Fails with the reason when the program cannot be started (not found, not executable,
// exec refused by the system). With AWait true it returns only when the program has
// ended, without time limit. A program not waited for is left to the system, so it
// never stays behind as a zombie of this process.
TProgramStart StartDetachedProgram(const std::vector<std::string>& AArguments, bool AWait,
                                   const std::vector<std::string>& AEnvironment);
TProgramStart StartDetachedProgram(const std::vector<std::string>& AArguments, bool AWait);

// Runs a helper program (found with FindProgram) with this process's standard streams,
// waits for it and returns its exit status (128 + signal number when killed by a
// signal). Throws std::runtime_error when it cannot be started.
int RunProgramAndWait(const std::vector<std::string>& AArguments);

}  // namespace nvq
