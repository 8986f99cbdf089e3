// The program's own tables and columns that decide what reaches the customer: the consent
// register and its settings, the record of messages held back for lack of consent, the store
// summaries' slots per user, and the columns later versions added to the settings tables.
// Existing databases gain them by an idempotent step at the start of every trigger pass.
#pragma once

#include "db/connection.h"

namespace nvq {

// Creates what AConnection's database lacks of the above. False when a settings table that
// should gain a column is missing altogether (its schema script makes it whole). Throws
// DatabaseError when the login may not create or alter it.
bool EnsureContentTables(db::Connection& AConnection);

}  // namespace nvq
