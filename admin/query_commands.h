// `postilla-admin query add|list|remove DB`: the stored queries of tbQZNSorguListesi. A query
// is added from its definition document (root OzelSorgu), with the minute it runs each day,
// its message template and the result column holding the mobile number.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddQueryCommands(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
