// What a run of postilla takes from outside its logic: where Settings.xml is, the local
// clock, the embedded database's server clock and the regional settings. Tests build their own.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace nvq {

struct TRunEnvironment {
  std::string SettingsPath;
  const Clock& LocalClock;
  // The clock GETDATE() reads on embedded (sqlite:) databases; SQL Server keeps its own.
  const Clock& EmbeddedServerClock;
  TRegionalSettings Regional;
};

}  // namespace nvq
