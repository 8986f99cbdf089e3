// The one-name subcommand.
#include "tools/admin/command_helpers.h"

#include <memory>

namespace nvq::admin {

CLI::App* AddNamedCommand(CLI::App& AParent, const std::string& ACommand,
                          const std::string& AHelp,
                          std::function<void(const std::string&)> AWork) {
  // Shared because parsing writes the name after this function has returned; the pointer captured
  // by the callback keeps the string alive until then.
  auto name = std::make_shared<std::string>();
  CLI::App* command = AParent.add_subcommand(ACommand, AHelp);
  command->add_option("veritabani", *name, "Veri tabanının adı (tbQZNVeriTabani.veritabani)")
      ->required();
  // The name is read when the callback runs, not here, where it is still empty.
  command->callback([name, AWork] { AWork(*name); });
  return command;
}

}  // namespace nvq::admin
