// The command line of postilla-admin as the command modules declare it: subcommands, their
// arguments bound to the modules' variables, and the work a chosen command runs. Only
// command_line.cpp sees the parser library, whose headers cost seconds in every file that
// includes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace nvq::admin {

// One declared argument, for what is said about it after its declaration.
class TArgument {
 public:
  // The command line makes no sense without it.
  TArgument& Required();
  // A list argument also takes several values in one word, separated by ADelimiter.
  TArgument& Delimiter(char ADelimiter);

 private:
  friend class TCommand;
  explicit TArgument(CLI::Option* AOption) : FOption(AOption) {}
  CLI::Option* FOption;
};

class TCommand {
 public:
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;
  ~TCommand();

  // A subcommand; it lives as long as this command.
  TCommand& AddCommand(const std::string& AName, const std::string& AHelp);
  // One of the subcommands must be chosen.
  void RequireSubcommand();

  // A positional argument when AName does not start with '-', else an option with a value.
  // The value is written to ATarget during parsing; the target must outlive the parse.
  TArgument Option(const std::string& AName, std::string& ATarget, const std::string& AHelp);
  TArgument Option(const std::string& AName, std::optional<std::string>& ATarget,
                   const std::string& AHelp);
  TArgument Option(const std::string& AName, int& ATarget, const std::string& AHelp);
  TArgument Option(const std::string& AName, int64_t& ATarget, const std::string& AHelp);
  TArgument Option(const std::string& AName, std::optional<int64_t>& ATarget,
                   const std::string& AHelp);
  TArgument Option(const std::string& AName, std::vector<std::string>& ATarget,
                   const std::string& AHelp);
  TArgument Option(const std::string& AName, std::vector<int64_t>& ATarget,
                   const std::string& AHelp);
  // An option without a value: ATarget becomes true when it is given.
  void Flag(const std::string& AName, bool& ATarget, const std::string& AHelp);

  // AWork runs when the whole line has been parsed and this command was chosen.
  void OnChosen(std::function<void()> AWork);
  // AWork runs as soon as this command's own part of the line has been parsed, before the
  // work of any chosen subcommand.
  void OnParsed(std::function<void()> AWork);

 private:
  friend class TCommandLine;
  explicit TCommand(CLI::App& AApp) : FApp(AApp) {}
  template <typename T>
  TArgument Bind(const std::string& AName, T& ATarget, const std::string& AHelp);

  CLI::App& FApp;
  std::vector<std::unique_ptr<TCommand>> FSubcommands;
};

// The whole line: the program's own command, parsed and run in one call.
class TCommandLine {
 public:
  TCommandLine(const std::string& ADescription, const std::string& AProgram);
  ~TCommandLine();

  TCommand& Root() { return *FRoot; }

  // Parses argv and runs the work of the chosen commands. Returns 0 when the work ran or help
  // was asked for (printed on standard output), AUsageStatus for a line that makes no sense
  // (the reason and the usage on standard error). What the work throws passes through.
  int Run(int argc, char** argv, int AUsageStatus);

 private:
  std::unique_ptr<CLI::App> FApp;
  std::unique_ptr<TCommand> FRoot;
};

}  // namespace nvq::admin
