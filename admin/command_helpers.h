// Small pieces the command modules share: declaring their subcommands and reading the texts
// operators give in files.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "admin/command_line.h"

namespace nvq::admin {

// Adds the subcommand ACommand to AParent, taking one business database name, and runs
// AWork with the name when the command line chose it.
TCommand& AddNamedCommand(TCommand& AParent, const std::string& ACommand,
                          const std::string& AHelp,
                          std::function<void(const std::string&)> AWork);

// The bytes of the file APath. Throws TAdminError "<AWhat> okunamadı: <APath>".
std::string ReadFileText(const std::string& APath, const std::string& AWhat);
// A message text as the operator gives it: "@FILE" reads it from a file, "-" from AIn; any
// other text is the value itself. One line break at the end of a read text is dropped.
// Throws TAdminError when the file cannot be read.
std::string ReadTemplateArgument(std::istream& AIn, const std::string& AText);

}  // namespace nvq::admin
