// The settings tables (a trigger's, the gateway account's) hold one row that counts: the
// first by id. Reading it, and writing changed columns into it or a new one when there is none.
#pragma once

#include <string>

#include "db/connection.h"

namespace nvq::admin {

// Every row of ATable, the one that counts first (Eof when there is none).
db::ResultSet FirstSettingsRow(db::Connection& AConnection, const std::string& ATable);
// Sets AValues (column name and value) in the row that counts, or inserts a row holding them.
void WriteSettingsRow(db::Connection& AConnection, const std::string& ATable, db::Params AValues);

}  // namespace nvq::admin
