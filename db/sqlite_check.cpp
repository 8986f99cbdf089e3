// SQLite result code checking.
#include "db/sqlite_check.h"

#include <sqlite3.h>

#include <string>

#include "db/database_error.h"

namespace nvq::db {
namespace {

// Codes that say the database as a whole cannot take work now, whatever the statement.
TFailureScope ScopeOf(int AResult) {
  switch (AResult & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
      return TFailureScope::fsDatabase;
    default:
      return TFailureScope::fsStatement;
  }
}

// The step of a statement reports the primary code only; the connection's extended code tells
// a key already there from the other constraints (NOT NULL, CHECK, FOREIGN KEY).
TFailureCause CauseOf(int AResult, sqlite3* ADb) {
  if ((AResult & 0xff) != SQLITE_CONSTRAINT) return TFailureCause::fcOther;
  const int extended = ADb && AResult == SQLITE_CONSTRAINT ? sqlite3_extended_errcode(ADb) : AResult;
  return extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY
             ? TFailureCause::fcUniqueKey
             : TFailureCause::fcOther;
}

}  // namespace

void CheckSqlite(int AResult, sqlite3* ADb, std::string_view AOperation) {
  if (AResult == SQLITE_OK || AResult == SQLITE_ROW || AResult == SQLITE_DONE) return;
  const char* message = ADb ? sqlite3_errmsg(ADb) : sqlite3_errstr(AResult);
  const TFailureScope scope = ScopeOf(AResult);
  const TFailureCause cause = CauseOf(AResult, ADb);
  const std::string busy = (AResult & 0xff) == SQLITE_BUSY
                               ? " (başka bir yazıcı veri tabanını bekleme süresinden uzun tuttu)"
                               : "";
  throw DatabaseError(std::string(AOperation) + ": " + message + busy, scope, cause);
}

}  // namespace nvq::db
