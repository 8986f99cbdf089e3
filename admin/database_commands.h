// `postilla-admin db list|add|remove|enable|disable|test`: the business databases the control
// database lists (tbQZNVeriTabani), named by `veritabani`. Passwords are read from a prompt
// or standard input, never shown.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddDatabaseCommands(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
