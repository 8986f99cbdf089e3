// Backend selection and the SQL forms shared by all backends.
#include "db/connection.h"

#include <algorithm>
#include <filesystem>

#include "db/odbc_connection.h"
#include "db/positional_sql.h"
#include "db/sqlite_connection.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

// Savepoint names are spliced into SQL: only plain identifiers pass.
const std::string& SavepointName(const std::string& AName) {
  // The empty test must come first, since front() on an empty string is undefined. "a1" and "_x"
  // pass; "1a", "a-b" and any name with a blank do not.
  const bool plain = !AName.empty() && !IsAsciiDigit(AName.front()) &&
                     std::all_of(AName.begin(), AName.end(), [](char c) {
                       return c == '_' || IsAsciiLetter(c) || IsAsciiDigit(c);
                     });
  // A name of 32 characters still passes and one of 33 throws, before any SQL is built from it.
  if (!plain || AName.size() > 32) throw DatabaseError("Geçersiz kayıt noktası adı: '" + AName + "'");
  return AName;
}

}  // namespace

int64_t Statement::ExecuteRows(const std::vector<Params>& rows) {
  return ExecuteEach(rows, 0, rows.size());
}

// Stops at the first row that throws: the rows before it have already run, and their count is lost
// with the exception, so undoing them is left to the caller's transaction.
int64_t Statement::ExecuteEach(const std::vector<Params>& ARows, size_t AFrom, size_t ATo) {
  int64_t changed = 0;
  for (size_t i = AFrom; i < ATo; ++i) {
    try {
      changed += Execute(ARows[i]);
    } catch (const DatabaseError& error) {
      if (ARows.size() == 1) throw;
      // The position counts from 1 within the whole of ARows, not from AFrom: a failure at index 2
      // reads "(3. satır)" even when the range began at 2. Passing the caught error on keeps its
      // scope and cause, so EndsDatabaseWork and IsUniqueKeyViolation answer as before.
      throw DatabaseError(std::string(error.what()) + " (" + std::to_string(i + 1) + ". satır)",
                          error);
    }
  }
  return changed;
}

ResultSet Connection::QueryVerbatim(const std::string& ASql) {
  RefuseParameterMarker(FirstParameterMarker(ASql));
  return Query(ASql, {});
}

void Connection::RefuseParameterMarker(const std::string& AMarker) {
  if (!AMarker.empty())
    throw DatabaseError("Sorgu metninde değeri verilmemiş parametre var: " + AMarker);
}

void Connection::Savepoint(const std::string& AName) {
  Execute(SqlDialect().SetSavepoint(SavepointName(AName)));
}

void Connection::RollbackToSavepoint(const std::string& AName) {
  Execute(SqlDialect().RollbackToSavepoint(SavepointName(AName)));
}

void Connection::ReleaseSavepoint(const std::string& AName) {
  const std::string sql = SqlDialect().ReleaseSavepoint(SavepointName(AName));
  // An empty text from the dialect means there is nothing to run; the name has been checked all
  // the same.
  if (!sql.empty()) Execute(sql);
}

// If beginning throws, the object was never constructed, so the destructor does not run and no
// rollback is sent.
Transaction::Transaction(Connection& AConnection, TDurability ADurability)
    : FConnection(AConnection) {
  if (ADurability == TDurability::duDurable)
    FConnection.BeginDurableTransaction();
  else
    FConnection.BeginTransaction();
}

Transaction::~Transaction() {
  if (FOpen) FConnection.Rollback();
}

void Transaction::Commit() {
  // Cleared before the commit, so that a Commit that throws is not followed by a Rollback from the
  // destructor: a failed commit already leaves nothing of the work.
  FOpen = false;
  FConnection.Commit();
}

std::unique_ptr<Connection> MakeConnection(const ConnectionSettings& settings,
                                           const Clock& serverClock) {
  if (IsSqliteServer(settings.server)) return MakeSqliteConnection(settings, serverClock);
  return MakeOdbcConnection(settings);
}

bool TableExists(Connection& AConnection, const std::string& ATable) {
  try {
    // The false condition keeps rows from being counted; only whether the statement runs matters,
    // not its result.
    AConnection.Query("SELECT COUNT(*) AS n FROM " + ATable + " WHERE 1 = 0");
    return true;
  } catch (const DatabaseError& error) {
    // A failure of the whole database says nothing about the table, so it goes to the caller; a
    // statement failure counts as "no such table".
    if (error.EndsDatabaseWork()) throw;
    return false;
  }
}

bool AnyRow(Connection& AConnection, const std::string& ASelect, const Params& AParams) {
  // The CASE gives exactly one row, 1 or 0, so there is a value to read even when ASelect finds
  // nothing.
  return AConnection
             .Query("SELECT CASE WHEN EXISTS (" + ASelect + ") THEN 1 ELSE 0 END AS bulundu", AParams)
             .AsInteger("bulundu") == 1;
}

std::string DatabaseIdentity(const ConnectionSettings& settings) {
  if (IsSqliteServer(settings.server)) {
    try {
      const std::string path = SqliteDatabasePath(settings);
      std::error_code error;
      // weakly_canonical also accepts a path whose last parts do not exist yet; if it fails, the
      // path is used unresolved.
      const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
      return "sqlite:" + (error ? path : canonical.string());
    } catch (const DatabaseError&) {
      // A name the backend refuses; its connection fails and says why.
    }
  }
  // The line break keeps server "a" with database "bc" apart from "ab" with "c".
  return ToLowerAscii(Trim(settings.server)) + "\n" + ToLowerAscii(Trim(settings.database));
}

std::string InsertSql(const std::string& table, const std::vector<std::string>& columns) {
  std::string names, values;
  for (const auto& column : columns) {
    // Both lists grow together, so one test places the commas for both.
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += column;
    values += ":" + column;
  }
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
}

std::string UpdateRowSql(const std::string& table, const std::vector<std::string>& columns,
                         const std::string& keyColumn) {
  std::string sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += columns[i] + " = :" + columns[i];
  }
  // The values passed must include keyColumn as well as the columns set.
  return sql + " WHERE " + keyColumn + " = :" + keyColumn;
}

}  // namespace nvq::db
