// DatabaseError: every failure of the database layer (connect, prepare, execute, read a column).
// Its text is meant for an administrator and never holds a password or connection string.
#pragma once

#include <stdexcept>
#include <string>

namespace nvq::db {

// How much of the work a failure takes down. A statement failure concerns one statement and
// its values (a constraint, a missing column, a value the column refuses): the next item may
// well succeed. A database failure concerns the database as a whole (locked by another writer
// past the busy wait, a statement time-out, read-only, full, an I/O error, the connection
// lost): the next item would only fail again, after another wait.
enum class TFailureScope { fsStatement, fsDatabase };

// What a statement failure was, where a caller acts on it: a row refused because a unique
// index or primary key already holds its key (SQLite's UNIQUE and PRIMARY KEY constraint codes,
// SQL Server's errors 2601 and 2627) says that the row's fact is already recorded.
enum class TFailureCause { fcOther, fcUniqueKey };

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& AMessage,
                         TFailureScope AScope = TFailureScope::fsStatement,
                         TFailureCause ACause = TFailureCause::fcOther)
      : std::runtime_error(AMessage), FScope(AScope), FCause(ACause) {}
  // The same failure told with another text (a row number or a label added).
  DatabaseError(const std::string& AMessage, const DatabaseError& AOriginal)
      : std::runtime_error(AMessage), FScope(AOriginal.FScope), FCause(AOriginal.FCause) {}

  TFailureScope Scope() const { return FScope; }
  // True when the work on this database should end for this run.
  bool EndsDatabaseWork() const { return FScope == TFailureScope::fsDatabase; }
  // True when a row was refused because its unique key is already there.
  bool IsUniqueKeyViolation() const { return FCause == TFailureCause::fcUniqueKey; }

 private:
  TFailureScope FScope;
  TFailureCause FCause;
};

}  // namespace nvq::db
