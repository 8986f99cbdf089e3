// `postilla-admin db list|add|remove|enable|disable|test`: the business databases the control
// database lists (tbQZNVeriTabani), named by `veritabani`. Passwords are read from a prompt
// or standard input, never shown.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddDatabaseCommands(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
