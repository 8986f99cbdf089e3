// `postilla-admin manager add|list|remove DB`: the managers who hear the store sales
// summaries (tbQZNYetkiliKullanici) and the stores each one is responsible for
// (tbQZNYetkiliKullaniciDepo).
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddManagerCommands(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
