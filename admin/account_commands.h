// `postilla-admin account show|set DB`: the gateway account of a business database
// (tbQZNSMSAyarlari, first row). The password is read from a prompt or standard input and
// never shown.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddAccountCommands(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
