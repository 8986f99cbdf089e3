// postilla: one unattended run per start, no options. Reads Settings.xml beside the program
// file, runs the triggers and the delivery over every active business database, writes
// Postilla.log in the log folder and always ends with exit status 0.
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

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
    try {
      regional = nvq::RegionalSettingsOf(nvq::ReadSettingsFile(nvq::SettingsFilePath()),
                                         regional, settingsProblems);
    } catch (const std::exception&) {
      // An unreadable Settings.xml is the trigger run's to report: it cannot connect either.
    }
    const nvq::TRunEnvironment environment{nvq::SettingsFilePath(), clock, clock, regional};
    nvq::TRunLog log = nvq::RunPostilla(environment);
    for (std::string& problem : settingsProblems) log.Add(std::move(problem));
    log.WriteTo(logFolder);
  } catch (...) {
    // Nothing may end a run otherwise than normally: the program's own path was unreadable
    // or memory ran out; there is nothing left to tell.
  }
  return 0;
}
