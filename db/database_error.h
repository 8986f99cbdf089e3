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

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& AMessage,
                         TFailureScope AScope = TFailureScope::fsStatement)
      : std::runtime_error(AMessage), FScope(AScope) {}

  TFailureScope Scope() const { return FScope; }
  // True when the work on this database should end for this run.
  bool EndsDatabaseWork() const { return FScope == TFailureScope::fsDatabase; }

 private:
  TFailureScope FScope;
};

}  // namespace nvq::db
