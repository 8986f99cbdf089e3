// postilla: one unattended run per start, no options. Reads Settings.xml beside the program
// file, runs the triggers and the delivery over every active business database, writes
// Postilla.log in the log folder and always ends with exit status 0.
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "dispatcher/lease_settings.h"
#include "dispatcher/run_sequence.h"
#include "dispatcher/settings_file.h"
#include "dispatcher/single_run_lock.h"
#include "platform/paths.h"

int main() {
  std::setlocale(LC_ALL, "");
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
    try {
      const nvq::IXMLAyarlarType settings = nvq::ReadSettingsFile(nvq::SettingsFilePath());
      regional = nvq::RegionalSettingsOf(settings, regional, settingsProblems);
      lease = nvq::LeaseSettingsOf(settings, settingsProblems);
    } catch (const std::exception&) {
      // An unreadable Settings.xml is the trigger run's to report: it cannot connect either.
    }
    nvq::TRunEnvironment environment{nvq::SettingsFilePath(), clock, clock, regional};
    environment.Coordination = std::make_shared<nvq::TRunCoordination>(lease);
    nvq::TRunLog log = nvq::RunPostilla(environment);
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
