// `postilla-admin trigger list|show|set DB [TRIGGER] [AYAR=DEĞER ...]`: every trigger's
// settings row by the trigger's name, with values in the forms operators write.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddTriggerCommands(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
