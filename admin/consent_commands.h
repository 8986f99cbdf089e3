// `postilla-admin consent on|off|footer|import|add|refuse|show DB ...`: consent checking of a
// business database, its refusal footer, and the consent register (tbQZNIzin) kept from an
// imported file or number by number.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddConsentCommands(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
