// runvale: the scheduled launcher daemon, its service installation and task commands.
#include <clocale>
#include <iostream>
#include <stdexcept>

#include "launcher/command_line.h"
#include "launcher/log_command.h"
#include "launcher/service_install.h"
#include "launcher/service_process.h"
#include "launcher/task_admin.h"
#include "platform/installation_settings.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // The installation's Settings.xml lies beside the programs: its log folder is the service's.
  try {
    nvq::UseInstallationLogFolder(nvq::JoinPath(nvq::ProgramFolder(), "Settings.xml"));
  } catch (const std::exception&) {
    // The program's own path is unreadable: the default folder it is.
  }
  nvq::TCommandLine command;
  try {
    command = nvq::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << "runvale: " << e.what() << "\n" << "Yardım için: runvale --help\n";
    return 2;
  }
  switch (command.Mode) {
    case nvq::rmHelp: std::cout << nvq::UsageText(); return 0;
    case nvq::rmVersion: std::cout << "runvale " << NVQ_VERSION << "\n"; return 0;
    case nvq::rmInstall: return nvq::InstallService(command.Silent, std::cout, std::cerr);
    case nvq::rmUninstall: return nvq::UninstallService(command.Silent, std::cout, std::cerr);
    case nvq::rmTask: return nvq::RunTaskCommand(command.Arguments, std::cout, std::cerr, nvq::SystemClock());
    case nvq::rmLog: return nvq::RunLogCommand(command.Arguments, std::cout, std::cerr);
    case nvq::rmService: break;
  }
  return nvq::RunServiceProcess();
}
