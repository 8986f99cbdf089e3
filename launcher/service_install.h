// Registering the launcher with the service manager: the systemd unit
// "NvqAppLaunchService.service" written by INSTALL and removed by UNINSTALL.
#pragma once

#include <ostream>
#include <string>

namespace nvq {

// $NVQ_SYSTEMD_UNIT_DIR when set and not empty, else /etc/systemd/system.
std::string UnitFolder();
// True when systemd manages this machine (/run/systemd/system exists).
bool SystemdRuns();
// The locale variables a unit carries from the installing environment, in this order.
inline constexpr const char* kLocaleVariables[] = {
    "LANG", "LANGUAGE", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
    "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LC_ALL"};

// The unit that runs AProgramPath as the service: started at boot, notifying systemd,
// carrying NVQ_LOG_DIR and NVQ_REGISTRY_DIR and the locale variables (kLocaleVariables) of
// the installing environment when set, so the service and the programs it starts write
// dates and amounts as a run from the installing shell does.
// Throws std::invalid_argument for a setting that holds a line break and a path that holds any
// control character.
std::string UnitFileText(const std::string& AProgramPath);

// Writes the unit for the running program, then reloads systemd and enables the
// service where systemd runs. Outcome on AOut unless ASilent; errors and the notice
// that systemd was not told go to AErr. Returns the exit status (0 when installed).
int InstallService(bool ASilent, std::ostream& AOut, std::ostream& AErr);
// Disables the service where systemd runs, removes the unit and reloads systemd.
int UninstallService(bool ASilent, std::ostream& AOut, std::ostream& AErr);

}  // namespace nvq
