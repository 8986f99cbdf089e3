// `postilla-admin init [DB ...] [--control] [--print]`: the command-line side of RunInit.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddInitCommand(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
