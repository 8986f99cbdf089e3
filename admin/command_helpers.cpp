// The one-name subcommand, and texts read from a file or standard input.
#include "admin/command_helpers.h"

#include <fstream>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>

#include "admin/admin_error.h"

namespace nvq::admin {

// Gives the command modules a ready subcommand for one database name, and reads texts from files
// or standard input. AddNamedCommand keeps the name in storage shared with the callback, so it is
// still there when parsing fills it, and returns the command so that callers can add more
// arguments. ReadTemplateArgument goes through ReadFileText for "@FILE" and hands a plain text
// back unchanged.
TCommand& AddNamedCommand(TCommand& AParent, const std::string& ACommand,
                          const std::string& AHelp,
                          std::function<void(const std::string&)> AWork) {
  auto name = std::make_shared<std::string>();
  TCommand& command = AParent.AddCommand(ACommand, AHelp);
  command.Option("veritabani", *name, "Veri tabanının adı (tbQZNVeriTabani.veritabani)")
      .Required();
  command.OnChosen([name, AWork] { AWork(*name); });
  return command;
}

std::string ReadFileText(const std::string& APath, const std::string& AWhat) {
  std::ifstream in(APath, std::ios::binary);
  if (!in) throw TAdminError(AWhat + " okunamadı: " + APath);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string ReadTemplateArgument(std::istream& AIn, const std::string& AText) {
  std::string text;
  if (AText == "-") {
    text.assign(std::istreambuf_iterator<char>(AIn), std::istreambuf_iterator<char>());
  } else if (!AText.empty() && AText.front() == '@') {
    text = ReadFileText(AText.substr(1), "Dosya");
  } else {
    return AText;
  }
  // Drops one "\n", then one "\r": "RET\r\n" becomes "RET", while "RET\n\n" keeps its first line
  // break.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace nvq::admin
