// `postilla-admin stats DB [--days N] [--svg FILE]`: the messages of the last days by day and
// group: delivered, not delivered, sent without a known outcome, not sent, in doubt, waiting;
// as a table and, with --svg, as a stacked bar chart a browser opens.
#pragma once

#include "admin/admin_context.h"
#include "admin/command_line.h"

namespace nvq::admin {

void AddStatsCommand(TCommand& ARoot, TAdminContext& AContext);

}  // namespace nvq::admin
