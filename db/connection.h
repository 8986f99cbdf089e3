// Connection: the database access the system needs, behind one small interface with a
// backend per engine (embedded SQLite, ODBC/SQL Server). MakeConnection picks the backend
// from the server text; nothing above db/ knows which one runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/database_error.h"
#include "db/dialect.h"
#include "db/result_set.h"
#include "db/value.h"
#include "platform/clock.h"

namespace nvq::db {

// The five values every connection is made from (the settings file, or a row of
// tbQZNVeriTabani). The provider is kept for the record; the server text picks the backend.
struct ConnectionSettings {
  std::string provider;
  std::string server;
  std::string login;
  std::string password;
  std::string database;
  // Folder against which a relative "sqlite:DIR" is resolved (the folder of Settings.xml).
  std::string baseFolder;
};

// A statement prepared once and run many times with other parameter values
// (one per-row write after another, each committed on its own).
class Statement {
 public:
  virtual ~Statement() = default;
  // Runs the statement; returns the number of rows it changed. Throws DatabaseError.
  virtual int64_t Execute(const Params& params) = 0;
};

// An insert into one table that reads back the key the database generated.
class InsertStatement {
 public:
  virtual ~InsertStatement() = default;
  // Inserts one row with the values of the columns named at preparation (same order);
  // returns the generated key. Throws DatabaseError.
  virtual int64_t Insert(const std::vector<Value>& values) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;

  // Opens the connection. Throws DatabaseError (refused, missing database, bad login ...).
  virtual void Connect() = 0;
  // Closes it; harmless when not connected. Never throws.
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;

  // Runs a statement with named parameters (":name" in the text); returns rows changed.
  virtual int64_t Execute(const std::string& sql, const Params& params = {}) = 0;
  // Runs a query and fetches its whole result.
  virtual ResultSet Query(const std::string& sql, const Params& params = {}) = 0;
  virtual std::unique_ptr<Statement> Prepare(const std::string& sql) = 0;
  // Prepares "INSERT INTO table (columns...)" returning the generated value of keyColumn.
  virtual std::unique_ptr<InsertStatement> PrepareInsert(const std::string& table,
                                                         const std::vector<std::string>& columns,
                                                         const std::string& keyColumn) = 0;
  virtual const Dialect& SqlDialect() const = 0;
};

// Picks the backend from settings.server:
//   "sqlite:DIR"          embedded SQLite, database = file DIR/<database>.db
//   "odbc:CONNSTRING"     any ODBC data source
//   anything else         SQL Server through ODBC
// serverClock is the embedded backend's server clock (SQL Server has its own); it must
// outlive the connection.
// Never connects; never throws for an unknown form (Connect reports it).
std::unique_ptr<Connection> MakeConnection(const ConnectionSettings& settings,
                                           const Clock& serverClock);

// Builds "INSERT INTO table (c1, ...) VALUES (:c1, ...)".
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns);

// Builds "UPDATE table SET c1 = :c1, ... WHERE key = :key": the one form of row update.
std::string UpdateRowSql(const std::string& table, const std::vector<std::string>& columns,
                         const std::string& keyColumn);

}  // namespace nvq::db
