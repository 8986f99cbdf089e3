// The SQL fragments of SQL Server (T-SQL). A trigger session reads date texts day first,
// as the business databases were written for.
#pragma once

#include <string>
#include <vector>

#include "db/dialect.h"

namespace nvq::db {

// The one T-SQL dialect; lives for the whole program.
const Dialect& TsqlDialect();

// "INSERT INTO table (c1, ...) VALUES (:c1, ...); SELECT CAST(SCOPE_IDENTITY() AS BIGINT) AS
// key": the insert that reads its generated key back in the same batch, hence the same scope.
std::string TsqlInsertWithKeySql(const std::string& ATable,
                                 const std::vector<std::string>& AColumns,
                                 const std::string& AKeyColumn);

}  // namespace nvq::db
