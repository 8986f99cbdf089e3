// The declarations handed to the parser library, and the one call that parses and runs.
#include "admin/command_line.h"

#include <CLI/CLI.hpp>

#include <regex>

namespace nvq::admin {
namespace {

// Forwards the declarations of the command modules to the CLI11 parser and turns its errors and
// help into Turkish. TCommand and TArgument own no parser objects; they refer into the tree of
// CLI::App objects held by TCommandLine, which must outlive them. All declarations have to be made
// before Run, because the single parse call both fills the bound variables and runs the callbacks.
constexpr const char* kSubcommandGroup = "Alt komutlar";
constexpr const char* kOptionGroup = "Seçenekler";

// The parser library's error texts, by their English shapes, in the operator's words. A text
// of another shape keeps its words behind a Turkish lead, so nothing is hidden.
std::string TurkishErrorText(const std::string& AText) {
  // A pattern for the entire text, and a replacement in which $1, $2 and $3 put the captured parts
  // in Turkish word order.
  struct TRule {
    std::regex Shape;
    const char* Turkish;
  };
  // The first match wins, so narrow shapes stand before wide ones: "A subcommand is required" also
  // fits "(.+) is required" and would otherwise come out half translated. "--user is required"
  // becomes "--user verilmeli". Being static, the patterns are compiled once, on the first error.
  static const TRule kRules[] = {
      {std::regex("^A subcommand is required$"), "Bir alt komut verilmeli"},
      {std::regex("^Requires at least (\\d+) subcommands$"), "En az $1 alt komut verilmeli"},
      {std::regex("^(.+) is required$"), "$1 verilmeli"},
      {std::regex("^Could not convert: (.+?) = (.*)$"), "$1 için verilen değer anlaşılamadı: $2"},
      {std::regex("^The value (.+) is not an allowed value for (.+)$"), "$2 için '$1' kullanılamaz"},
      {std::regex("^The following arguments? (?:was|were) not expected: (.*)$"),
       "Beklenmeyen bağımsız değişken: $1"},
      {std::regex("^Expected exactly (\\d+) arguments to (.+), got (\\d+)$"),
       "$2 tam $1 değer bekliyor, $3 verildi"},
      {std::regex("^Expected at least (\\d+) arguments to (.+), got (\\d+)$"),
       "$2 en az $1 değer bekliyor, $3 verildi"},
      {std::regex("^(.+): At least (\\d+) required but received (\\d+)$"),
       "$1 en az $2 değer bekliyor, $3 verildi"},
      {std::regex("^(.+): At Most (\\d+) required but received (\\d+)$"),
       "$1 en çok $2 değer alır, $3 verildi"},
      {std::regex("^(.+): (\\d+) required .* missing$"), "$1 için $2 değer eksik"},
      {std::regex("^(.+): too many inputs for a flag$"), "$1 değer almaz"},
      {std::regex("^(.+): Should be true/false or a number$"), "$1 açık/kapalı ya da bir sayı bekliyor"},
      {std::regex("^(.+) was given a disallowed flag override$"), "$1 değer almaz"},
      {std::regex("^(.+) requires (.+)$"), "$1 ile birlikte $2 de verilmeli"},
      {std::regex("^(.+) excludes (.+)$"), "$1 ile $2 birlikte verilemez"},
      {std::regex("^(.+) not found$"), "$1 bulunamadı"},
  };
  for (const TRule& rule : kRules)
    if (std::regex_match(AText, rule.Shape)) return std::regex_replace(AText, rule.Shape, rule.Turkish);
  return "Komut satırı anlaşılamadı: " + AText;
}

// The second line, pointing to the help, is left out for a command that has no help flag.
std::string TurkishFailure(const CLI::App* AApp, const CLI::Error& AError) {
  std::string text = TurkishErrorText(AError.what()) + "\n";
  if (const CLI::Option* help = AApp->get_help_ptr())
    text += "Ayrıntı için: " + AApp->get_display_name(true) + " " + help->get_name() + "\n";
  return text;
}

// The help's own words; the type labels are those the library gives option values.
void SpeakTurkish(CLI::App& AApp) {
  // Set before the help flag, which takes its group from these defaults when it is created.
  AApp.option_defaults()->group(kOptionGroup);
  AApp.set_help_flag("-h,--help", "Bu yardımı gösterir ve çıkar");
  AApp.failure_message(TurkishFailure);
  const std::shared_ptr<CLI::Formatter> formatter = std::make_shared<CLI::Formatter>();
  // Only the first pair spells out its type; the others are converted to it.
  for (const auto& [english, turkish] :
       {std::pair<const char*, const char*>{"Usage", "Kullanım"}, {"OPTIONS", "SEÇENEKLER"},
        {"SUBCOMMAND", "ALT_KOMUT"}, {"SUBCOMMANDS", "ALT_KOMUTLAR"}, {"Positionals", "Bağımsız değişkenler"},
        {"REQUIRED", "ZORUNLU"}, {"Env", "Ortam"}, {"Needs", "Gerektirir"}, {"Excludes", "Dışlar"},
        {"TEXT", "YAZI"}, {"INT", "SAYI"}, {"UINT", "SAYI"}, {"FLOAT", "ONDALIK"}, {"BOOLEAN", "AÇIK/KAPALI"}})
    formatter->label(english, turkish);
  AApp.formatter(formatter);
}

}  // namespace

// TArgument is a thin handle on an option the library owns. Returning itself allows chained calls,
// and dropping the handle after the declaration loses nothing.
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
  CLI::App* subcommand = FApp.add_subcommand(AName, AHelp);
  subcommand->group(kSubcommandGroup);
  // The library copies the help flag before the option defaults that give its group.
  if (CLI::Option* help = subcommand->get_help_ptr()) help->group(kOptionGroup);
  // The constructor is private, so make_unique cannot reach it. Holding pointers rather than
  // objects keeps the references returned earlier valid when the vector grows.
  FSubcommands.push_back(std::unique_ptr<TCommand>(new TCommand(*subcommand)));
  return *FSubcommands.back();
}

// Exactly one: the library takes a positive number as both the minimum and the maximum.
void TCommand::RequireSubcommand() { FApp.require_subcommand(1); }

// Defined here because its body needs the parser's full types. The Option overloads below
// instantiate it for each target type, so the header stays free of the library.
template <typename T>
TArgument TCommand::Bind(const std::string& AName, T& ATarget, const std::string& AHelp) {
  return TArgument(FApp.add_option(AName, ATarget, AHelp));
}

TArgument TCommand::Option(const std::string& AName, std::string& ATarget, const std::string& AHelp) {
  return Bind(AName, ATarget, AHelp);
}
// The target stays without a value when the option is not on the command line, which is how
// SetAccount tells the columns to leave alone.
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

// FApp is declared before FRoot in the class, so it exists when the root command takes its
// reference and is destroyed after it.
TCommandLine::TCommandLine(const std::string& ADescription, const std::string& AProgram)
    : FApp(std::make_unique<CLI::App>(ADescription, AProgram)),
      FRoot(std::unique_ptr<TCommand>(new TCommand(*FApp))) {
  // Before any subcommand: each takes these over from its parent when it is made.
  SpeakTurkish(*FApp);
}

TCommandLine::~TCommandLine() = default;

// exit() prints the help or the error and returns the library's own code. Zero is kept and any
// other code is replaced by AUsageStatus, so the caller sees only its own statuses. Errors of the
// commands are not CLI::ParseError and therefore reach main, which tells TUsageError from other
// failures.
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
