// `postilla-admin preview DB [--at "YYYY-MM-DD HH:MM"]`: runs every trigger of one business
// database as a run at that moment would, inside a transaction that is rolled back, and
// prints the messages that would be queued and what the triggers reported. Nothing stays
// written, not even marks.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddPreviewCommand(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
