// Small pieces the command modules share when they declare their subcommands.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace nvq::admin {

// Adds the subcommand ACommand to AParent, taking one business database name, and runs
// AWork with the name when the command line chose it.
CLI::App* AddNamedCommand(CLI::App& AParent, const std::string& ACommand,
                          const std::string& AHelp,
                          std::function<void(const std::string&)> AWork);

}  // namespace nvq::admin
