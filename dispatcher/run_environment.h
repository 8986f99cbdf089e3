// What a run of postilla takes from outside its logic: where Settings.xml is, the local
// clock, the embedded database's server clock, the regional settings and the maker of its
// database connections; and what its walks share (the leases' settings, the databases left
// alone), held by every copy alike. Tests build their own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/connection.h"
#include "dispatcher/run_coordination.h"

#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace nvq {

struct TRunEnvironment {
  std::string SettingsPath;
  const Clock& LocalClock;
  // The clock GETDATE() reads on embedded (sqlite:) databases; SQL Server keeps its own.
  const Clock& EmbeddedServerClock;
  TRegionalSettings Regional;
  // Makes every database connection of the run (not yet connected).
  std::function<std::unique_ptr<db::Connection>(const db::ConnectionSettings&, const Clock&)>
      MakeConnection = db::MakeConnection;
  // Shared by the copies the drivers keep, so that both walks of a run see one record.
  std::shared_ptr<TRunCoordination> Coordination = std::make_shared<TRunCoordination>();
};

}  // namespace nvq
