// Switches follow the Windows convention the service was installed with on its first
// platform, so existing installation scripts keep working.
#include "launcher/command_line.h"

#include <stdexcept>

#include "launcher/log_command.h"
#include "launcher/task_admin.h"
#include "platform/text.h"

namespace nvq {
namespace {

// Turns the argument words into a run mode with its options, and holds the help text.
// ParseCommandLine hands a leading "task" or "log" over with the words after it unread. Otherwise
// it walks the words once: IsSwitch matches the switches, while a request for help or the version
// ends the walk. The install mode is settled only after the walk, so the switches may come in any
// order. Errors leave as std::invalid_argument with a text for the user.
bool IsSwitch(const std::string& AArgument, const char* AName) {
  return AArgument.size() > 1 && (AArgument[0] == '/' || AArgument[0] == '-') &&
         EqualsNoCase(AArgument.substr(1), AName);
}

}  // namespace

// "/silent -Install" gives rmInstall with Silent set; an empty list passes the loop and the checks
// and keeps the default rmService.
TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments) {
  TCommandLine result;
  // Only the first word counts here, in exactly this case: in "/SILENT log" the word "log" reaches
  // the loop below and is refused as unknown.
  if (!AArguments.empty() && (AArguments[0] == "task" || AArguments[0] == "log")) {
    result.Mode = AArguments[0] == "task" ? rmTask : rmLog;
    result.Arguments.assign(AArguments.begin() + 1, AArguments.end());
    return result;
  }
  bool install = false, uninstall = false;
  for (const std::string& argument : AArguments) {
    // Words after this one are not checked, but words before it were: "--help abc" shows the help,
    // "abc --help" throws.
    if (argument == "--help" || argument == "/?") {
      result.Mode = rmHelp;
      return result;
    }
    if (argument == "--version") {
      result.Mode = rmVersion;
      return result;
    }
    if (IsSwitch(argument, "INSTALL"))
      install = true;
    else if (IsSwitch(argument, "UNINSTALL"))
      uninstall = true;
    else if (IsSwitch(argument, "SILENT"))
      result.Silent = true;
    else
      throw std::invalid_argument("Bilinmeyen bağımsız değişken: " + argument);
  }
  // Two flags instead of one mode let this clash be seen in either order, while a switch given
  // twice does no harm.
  if (install && uninstall) throw std::invalid_argument("INSTALL ve UNINSTALL birlikte verilemez");
  if (install) result.Mode = rmInstall;
  if (uninstall) result.Mode = rmUninstall;
  return result;
}

std::string UsageText() {
  return "Kullanım:\n"
         "  runvale\n"
         "      Zamanlanmış uygulama başlatma hizmetini ön planda çalıştırır (systemd başlatır).\n"
         "      SIGTERM ya da SIGINT durdurur; SIGUSR1 duraklatır, SIGUSR2 sürdürür\n"
         "      (duraklatmak yalnızca bildirilen durumu değiştirir, görevler çalışmaya devam eder).\n"
         "  runvale /INSTALL [/SILENT]\n"
         "      NvqAppLaunchService systemd birimini yazar, systemd'yi yeniden yükler ve hizmeti\n"
         "      etkinleştirir. Birim klasörü: $NVQ_SYSTEMD_UNIT_DIR (öntanımlı /etc/systemd/system).\n"
         "  runvale /UNINSTALL [/SILENT]\n"
         "      Hizmeti devre dışı bırakır ve birim dosyasını siler.\n"
         "      Anahtarlar \"/\" ya da \"-\" ile, büyük ya da küçük harfle yazılabilir;\n"
         "      SILENT sonuç iletisini göstermez.\n" +
         TaskCommandUsage() + LogCommandUsage() +
         "  runvale --help | --version\n"
         "\n"
         "Ortam değişkenleri:\n"
         "  NVQ_LOG_DIR           AppLaunch.log klasörü; verilmezse programın yanındaki\n"
         "                        Settings.xml'in GunlukKlasoru değeri, o da yoksa /var/log/nvq\n"
         "  NVQ_REGISTRY_DIR      görev deposu (öntanımlı /var/lib/nvq/registry)\n"
         "  NVQ_SYSTEMD_UNIT_DIR  INSTALL/UNINSTALL birim klasörü (öntanımlı /etc/systemd/system)\n";
}

}  // namespace nvq
