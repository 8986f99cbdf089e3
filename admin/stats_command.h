// `postilla-admin stats DB [--days N] [--svg FILE]`: the messages of the last days by day and
// group: delivered, not delivered, sent without a known outcome, not sent, in doubt, waiting;
// as a table and, with --svg, as a stacked bar chart a browser opens.
#pragma once

#include <CLI/CLI.hpp>

#include "admin/admin_context.h"

namespace nvq::admin {

void AddStatsCommand(CLI::App& AApp, TAdminContext& AContext);

}  // namespace nvq::admin
