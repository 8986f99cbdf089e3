// The SQL fragments of SQLite: dates are ISO-8601 texts, so their parts come from strftime,
// and the server clock is the GETDATE() function every SQLite connection of ours registers.
#pragma once

#include "db/dialect.h"

namespace nvq::db {

// The dialect of the embedded backend; lives for the whole program.
const Dialect& SqliteDialect();
// The same for a SQLite file reached through an ODBC driver, where GETDATE() does not exist:
// the server clock is SQLite's own, in local time.
const Dialect& SqliteOdbcDialect();

}  // namespace nvq::db
