// `postilla-admin trigger list|show|set DB [TRIGGER] [AYAR=DEĞER ...]`: every trigger's
// settings row by the trigger's name, with values in the forms operators write.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddTriggerCommands(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
