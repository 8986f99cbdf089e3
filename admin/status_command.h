// `postilla-admin status [DB] [--json]`: per business database the queue by state and group,
// the oldest waiting row, the rows in doubt, the run marks and the last runner; every line of
// the last run log; and a verdict (tamam / dikkat) that is also the exit status (0 / 1).
// --json gives the same for monitoring systems.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddStatusCommand(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
