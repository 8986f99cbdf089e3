// The SQL fragments of SQLite: dates are ISO-8601 texts, so their parts come from strftime,
// and the server clock is the GETDATE() function every SQLite connection of ours registers.
// Shared by the embedded backend and by ODBC connections whose driver reports SQLite.
#pragma once

#include "db/dialect.h"

namespace nvq::db {

// The one SQLite dialect; lives for the whole program.
const Dialect& SqliteDialect();

}  // namespace nvq::db
