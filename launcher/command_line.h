// The command line of runvale: the service switches INSTALL, UNINSTALL and SILENT
// (with "/" or "-", any letter case), --help, --version, the "task" commands and "log".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvq {

enum TRunMode : uint8_t { rmService, rmInstall, rmUninstall, rmHelp, rmVersion, rmTask, rmLog };

struct TCommandLine {
  TRunMode Mode = rmService;
  bool Silent = false;
  std::vector<std::string> Arguments;  // the words after "task" or "log"
};

// No arguments (or SILENT alone) run the service. Throws std::invalid_argument for an
// unknown argument and for INSTALL together with UNINSTALL.
TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments);
// The text of --help.
std::string UsageText();

}  // namespace nvq
