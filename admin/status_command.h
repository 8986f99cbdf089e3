// `postilla-admin status [DB] [--json]`: per business database the queue by state and group,
// the oldest waiting row, the rows in doubt and the run marks; and the last run log's first
// line. --json gives the same for monitoring systems.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddStatusCommand(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
