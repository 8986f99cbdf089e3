// The SQL fragments of SQL Server (T-SQL). A trigger session reads date texts day first,
// as the business databases were written for.
#pragma once

#include "db/dialect.h"

namespace nvq::db {

// The one T-SQL dialect; lives for the whole program.
const Dialect& TsqlDialect();

}  // namespace nvq::db
