// `postilla-admin account show|set DB`: the gateway account of a business database
// (tbQZNSMSAyarlari, first row). The password is read from a prompt or standard input and
// never shown.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddAccountCommands(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
