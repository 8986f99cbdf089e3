// The declarations handed to the parser library, and the one call that parses and runs.
#include "admin/command_line.h"

#include <CLI/CLI.hpp>

namespace nvq::admin {

TArgument& TArgument::Required() {
  FOption->required();
  return *this;
}

TArgument& TArgument::Delimiter(char ADelimiter) {
  FOption->delimiter(ADelimiter);
  return *this;
}

TCommand::~TCommand() = default;

TCommand& TCommand::AddCommand(const std::string& AName, const std::string& AHelp) {
  FSubcommands.push_back(std::unique_ptr<TCommand>(new TCommand(*FApp.add_subcommand(AName, AHelp))));
  return *FSubcommands.back();
}

void TCommand::RequireSubcommand() { FApp.require_subcommand(1); }

template <typename T>
TArgument TCommand::Bind(const std::string& AName, T& ATarget, const std::string& AHelp) {
  return TArgument(FApp.add_option(AName, ATarget, AHelp));
}

TArgument TCommand::Option(const std::string& AName, std::string& ATarget, const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
TArgument TCommand::Option(const std::string& AName, std::optional<std::string>& ATarget,
                           const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
TArgument TCommand::Option(const std::string& AName, int& ATarget, const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
TArgument TCommand::Option(const std::string& AName, int64_t& ATarget, const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
TArgument TCommand::Option(const std::string& AName, std::optional<int64_t>& ATarget,
                           const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
TArgument TCommand::Option(const std::string& AName, std::vector<std::string>& ATarget,
                           const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
TArgument TCommand::Option(const std::string& AName, std::vector<int64_t>& ATarget,
                           const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}

void TCommand::Flag(const std::string& AName, bool& ATarget, const std::string& AHelp) {
  FApp.add_flag(AName, ATarget, AHelp);
}

void TCommand::OnChosen(std::function<void()> AWork) { FApp.callback(std::move(AWork)); }

void TCommand::OnParsed(std::function<void()> AWork) {
  FApp.parse_complete_callback(std::move(AWork));
}

TCommandLine::TCommandLine(const std::string& ADescription, const std::string& AProgram)
    : FApp(std::make_unique<CLI::App>(ADescription, AProgram)),
      FRoot(std::unique_ptr<TCommand>(new TCommand(*FApp))) {}

TCommandLine::~TCommandLine() = default;

int TCommandLine::Run(int argc, char** argv, int AUsageStatus) {
  try {
    FApp->parse(argc, argv);
    return 0;
  } catch (const CLI::ParseError& error) {
    // Help asked for is a "parse error" that exits with 0 after printing.
    return FApp->exit(error) == 0 ? 0 : AUsageStatus;
  }
}

}  // namespace nvq::admin
