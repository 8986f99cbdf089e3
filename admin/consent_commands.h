// `postilla-admin consent on|off|footer|import|add|refuse|show DB ...`: consent checking of a
// business database, its refusal footer, and the consent register (tbQZNIzin) kept from an
// imported file or number by number.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddConsentCommands(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
