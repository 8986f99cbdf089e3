// `postilla-admin init [DB ...] [--control] [--print]`: the command-line side of RunInit.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddInitCommand(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
