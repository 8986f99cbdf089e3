// postilla: one unattended run per start, no options. Reads Settings.xml beside the program
// file, runs the triggers and the delivery over every active business database, writes
// Postilla.log in the log folder and always ends with exit status 0. --help and --version
// print and exit without running; any other argument is refused with exit status 2.
#include <malloc.h>

#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher/lease_settings.h"
#include "dispatcher/run_sequence.h"
#include "dispatcher/settings_file.h"
#include "dispatcher/single_run_lock.h"
#include "dispatcher/worker_settings.h"
#include "gateway/gateway_settings.h"
#include "platform/installation_settings.h"
#include "platform/paths.h"

namespace {

// The trigger run's first log line when it could not reach the control database.
constexpr std::string_view kNoControlDatabase = "Veri tabanı bağlantısı yapılamadı: ";

// A text as one line of standard error: a parser's or driver's line breaks become blanks.
std::string OneLine(std::string AText) {
  for (char& c : AText)
    if (c == '\r' || c == '\n') c = ' ';
  return AText;
}

void PrintHelp() {
  std::cout << "Kullanım: postilla [--help | --version]\n"
               "Seçeneksiz başlatıldığında bir kez çalışır: etkin her veri tabanında mesaj\n"
               "tetikleyicilerini çalıştırır, bekleyen mesajları SMS ağ geçidine gönderir ve\n"
               "teslim raporlarını alır; çalışma günlüğünü Postilla.log dosyasına yazar.\n"
               "Genellikle runvale hizmeti zamanlanmış görev olarak başlatır.\n"
               "\n"
               "Ayar dosyası:   "
            << nvq::SettingsFilePath()
            << "\n"
               "Günlük klasörü: "
            << nvq::LogFolder()
            << "\n"
               "  (ayar dosyasındaki GunlukKlasoru; NVQ_LOG_DIR ortam değişkeni verildiğinde o)\n"
               "\n"
               "Seçenekler:\n"
               "  --help     bu yardımı gösterir ve çıkar\n"
               "  --version  sürümü gösterir ve çıkar\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Memory the workers free is kept for reuse instead of going back to the system at once:
  // each return makes every thread of the process flush its address translations, which cost
  // an idle run a third of its time. A run is short and its peak is a few megabytes.
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  try {
    nvq::UseInstallationLogFolder(nvq::SettingsFilePath());
  } catch (const std::exception&) {
    // The program's own path is unreadable: the default folder it is, the run reports the rest.
  }
  if (argc > 1) {
    const std::string argument = argv[1];
    if (argc == 2 && (argument == "--help" || argument == "-h")) {
      PrintHelp();
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      std::cout << "postilla " << NVQ_VERSION << "\n";
      return 0;
    }
    std::string given;
    for (int i = 1; i < argc; ++i) given += std::string(i > 1 ? " " : "") + argv[i];
    std::cerr << "postilla: anlaşılmayan bağımsız değişken: " << given
              << " (postilla seçeneksiz çalışır; yardım için: postilla --help)\n";
    return 2;
  }
  const std::string logFolder = nvq::LogFolder();
  const nvq::TSingleRunLock lock(logFolder);
  if (lock.State() == nvq::TSingleRunLock::TState::lsHeldByOther) {
    std::cerr << "postilla: başka bir postilla çalışıyor (" << lock.Path()
              << "); bu çalışma hiçbir şey yapmadan bitti.\n";
    return 0;
  }
  try {
    const nvq::SystemClock clock;
    nvq::TRegionalSettings regional = nvq::TRegionalSettings::FromProcessLocale();
    std::vector<std::string> settingsProblems;
    nvq::TLeaseSettings lease;
    int workers = 0;
    bool settingsRead = false;
    try {
      const nvq::IXMLAyarlarType settings = nvq::ReadSettingsFile(nvq::SettingsFilePath());
      regional = nvq::RegionalSettingsOf(settings, regional, settingsProblems);
      lease = nvq::LeaseSettingsOf(settings, settingsProblems);
      workers = nvq::WorkerCountOf(settings, settingsProblems);
      nvq::ReadGatewaySettings(settings.Gateway(), &settingsProblems);  // the delivery run reads its own
      settingsRead = true;
    } catch (const std::exception& error) {
      // The trigger run reports it in the log too: it cannot connect either.
      std::cerr << "postilla: çalışma başlayamadı, ayar dosyası okunamadı: " << OneLine(error.what()) << "\n";
    }
    nvq::TRunEnvironment environment{nvq::SettingsFilePath(), clock, clock, regional};
    environment.Workers = workers;
    environment.Coordination = std::make_shared<nvq::TRunCoordination>(lease);
    nvq::TRunLog log = nvq::RunPostilla(environment);
    if (!log.Entries().empty() && log.Entries().front().rfind(kNoControlDatabase, 0) == 0 &&
        settingsRead)
      std::cerr << "postilla: çalışma başlayamadı, kontrol veri tabanına bağlanılamadı: "
                << OneLine(log.Entries().front().substr(kNoControlDatabase.size())) << "\n";
    // The databases the run left alone, and why.
    for (std::string& line : environment.Coordination->Lines()) log.Add(std::move(line));
    for (std::string& problem : settingsProblems) log.Add(std::move(problem));
    log.WriteTo(logFolder);
  } catch (...) {
    // Nothing may end a run otherwise than normally: the program's own path was unreadable
    // or memory ran out; there is nothing left to tell.
  }
  return 0;
}
