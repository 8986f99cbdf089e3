// SQLite result code checking.
#include "db/sqlite_check.h"

#include <sqlite3.h>

#include "db/database_error.h"

namespace nvq::db {

void CheckSqlite(int AResult, sqlite3* ADb, const std::string& AOperation) {
  if (AResult == SQLITE_OK || AResult == SQLITE_ROW || AResult == SQLITE_DONE) return;
  const char* message = ADb ? sqlite3_errmsg(ADb) : sqlite3_errstr(AResult);
  throw DatabaseError(AOperation + ": " + message);
}

}  // namespace nvq::db
