// `postilla-admin manager add|list|remove DB`: the managers who hear the store sales
// summaries (tbQZNYetkiliKullanici) and the stores each one is responsible for
// (tbQZNYetkiliKullaniciDepo).
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddManagerCommands(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
