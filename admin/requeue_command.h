// `postilla-admin requeue DB (--in-doubt | --ids LIST | --group G --since T) [--yes]`: puts
// messages that did not go out (state 2) back into the queue, after showing how many and
// asking. Rows that were sent or reported (states 1 and 3) are never touched.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddRequeueCommand(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
