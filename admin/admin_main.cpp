// postilla-admin: the operator's tool. Sets up the control and business databases, manages
// the list of databases, gateway accounts and trigger settings, shows the queue and resends
// messages. Exit status 0 on success, 1 on a failure, 2 on a command line that makes no sense.
#include <clocale>
#include <iostream>

#include "admin/account_commands.h"
#include "admin/admin_context.h"
#include "admin/command_line.h"
#include "admin/consent_commands.h"
#include "admin/database_commands.h"
#include "admin/init_command.h"
#include "admin/manager_commands.h"
#include "admin/preview_command.h"
#include "admin/query_commands.h"
#include "admin/requeue_command.h"
#include "admin/stats_command.h"
#include "admin/status_command.h"
#include "admin/trigger_commands.h"
#include "platform/clock.h"
#include "platform/installation_settings.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// A password typed on the command line would be readable by every user of the machine in the
// process list; any such option is refused before anything else happens.
bool PasswordOnCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    for (const char* form : {"--password", "--parola", "--pwd", "--pass"})
      if (argument == form || argument.rfind(std::string(form) + "=", 0) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (PasswordOnCommandLine(argc, argv)) {
    std::cerr << "Parola komut satırında verilemez (başka kullanıcılar süreç listesinde "
                 "görebilir). Parola istemden ya da standart girdinin ilk satırından okunur: "
                 "'db add ... --login KULLANICI' onu kendisi sorar, 'account set' "
                 "--ask-password ile sorar; örneğin: printf '%s\\n' \"$PAROLA\" | "
                 "postilla-admin account set DB --ask-password\n";
    return kUsage;
  }
  const nvq::SystemClock clock;
  nvq::admin::TAdminContext context(std::cin, std::cout, clock);
  nvq::admin::TCommandLine line("postilla-admin: NVQ SMS yönetim aracı", "postilla-admin");
  nvq::admin::TCommand& root = line.Root();
  root.RequireSubcommand();
  std::string settingsPath;
  root.Option("--settings", settingsPath,
              "Settings.xml dosyası (öntanımlı: programın yanındaki Settings.xml)");
  root.OnParsed([&] {
    if (!settingsPath.empty()) context.SetSettingsPath(settingsPath);
    // The run log and the lock are where the installation's runs keep them.
    nvq::UseInstallationLogFolder(context.SettingsPath());
  });
  nvq::admin::AddInitCommand(root, context);
  nvq::admin::AddDatabaseCommands(root, context);
  nvq::admin::AddAccountCommands(root, context);
  nvq::admin::AddTriggerCommands(root, context);
  nvq::admin::AddManagerCommands(root, context);
  nvq::admin::AddQueryCommands(root, context);
  nvq::admin::AddConsentCommands(root, context);
  nvq::admin::AddPreviewCommand(root, context);
  nvq::admin::AddStatusCommand(root, context);
  nvq::admin::AddRequeueCommand(root, context);
  nvq::admin::AddStatsCommand(root, context);
  try {
    return line.Run(argc, argv, kUsage);
  } catch (const nvq::admin::TUsageError& error) {
    std::cerr << error.what() << "\n";
    return kUsage;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return kFailure;
  }
}
