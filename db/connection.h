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
  // Whether every commit must outlast a failure of the machine itself (power, kernel), or only
  // the commits of durable transactions (BeginDurableTransaction). Every commit outlasts the
  // end of the process, however it ends. The embedded backend then syncs only durable commits
  // to disk and keeps its side files (-wal, -shm) between opens; a power failure may undo the
  // last other commits, whole and in order. SQL Server commits every transaction durably.
  bool syncEveryCommit = true;
};

// A statement prepared once and run many times with other parameter values.
class Statement {
 public:
  virtual ~Statement() = default;
  // Runs the statement; returns the number of rows it changed. Throws DatabaseError.
  virtual int64_t Execute(const Params& params) = 0;
  // Runs the statement once for every row of values, in order; returns the rows changed in
  // all. A backend may send the rows in fewer round trips than one each (the ODBC backend
  // sends them as parameter arrays where the driver takes them). Throws DatabaseError for the
  // first row that fails, naming its position where the backend knows it; rows before it, and
  // with parameter arrays rows after it, may have run: call it inside a transaction and roll
  // that back.
  virtual int64_t ExecuteRows(const std::vector<Params>& rows);

 protected:
  // Runs rows [AFrom, ATo) one Execute each; an error names the row's place in ARows (unless
  // ARows holds one row).
  int64_t ExecuteEach(const std::vector<Params>& ARows, size_t AFrom, size_t ATo);
};

// An insert into one table that reads back the key the database generated.
class InsertStatement {
 public:
  virtual ~InsertStatement() = default;
  // Inserts one row with the values of the columns named at preparation (same order);
  // returns the generated key. Throws DatabaseError. A key the database does not give back
  // (SQL Server's SCOPE_IDENTITY() is NULL after an INSTEAD OF trigger did the insert) is an
  // error of the whole database, and the row is not left behind: outside a transaction the
  // insert is undone, inside one the caller's rollback undoes it. The statement must not
  // outlive its Connection object.
  virtual int64_t Insert(const std::vector<Value>& values) = 0;
};

// A connection and its statements serve one thread at a time (a connection may pass from one
// thread to another); two threads must not use them at once.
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
  // Runs a query text exactly as it stands, with no parameters and no marker rewritten: SQL
  // an operator wrote and stored. A text that still holds a parameter marker (":name" or "?";
  // on the embedded engine also any other form SQLite binds, such as "@name") is refused
  // before it runs, with a DatabaseError naming the marker, so a marker never runs as NULL.
  // The default suits a connection that hands its work on to another.
  virtual ResultSet QueryVerbatim(const std::string& sql);
  // Prepares "INSERT INTO table (columns...)" returning the generated value of keyColumn.
  virtual std::unique_ptr<InsertStatement> PrepareInsert(const std::string& table,
                                                         const std::vector<std::string>& columns,
                                                         const std::string& keyColumn) = 0;
  virtual const Dialect& SqlDialect() const = 0;

  // Transactions. BeginTransaction starts one: the embedded backend takes the write lock at
  // once, so a database another writer holds is reported here, after one busy wait, and not
  // halfway through the work. Commit makes the work durable; a failed commit leaves nothing of
  // it. Rollback undoes it and never throws: when the database refuses even that, the
  // connection is closed, which rolls back on the server's side. One transaction at a time.
  virtual void BeginTransaction() = 0;
  // Begins a transaction whose commit outlasts a failure of the machine itself whatever
  // syncEveryCommit says: one whose commit comes before an effect outside the database (the
  // rows of a slice claimed before they go to the gateway). A connection that hands its work on
  // to another must hand this on too.
  virtual void BeginDurableTransaction() { BeginTransaction(); }
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  virtual bool InTransaction() const = 0;
  // Whether the open transaction may have changed the database: false only when the backend can
  // tell for certain that it changed nothing, so that its commit changes nothing either.
  virtual bool MayHaveWritten() const { return true; }

  // Groups the reads that follow, up to EndReads, so that they see one state of the database
  // and, where the engine locks for each statement, lock once. Nothing is written in between.
  // The default does nothing: a server reads each statement on its own.
  virtual void BeginReads() {}
  // Ends what BeginReads began. Never throws.
  virtual void EndReads() noexcept {}

  // Savepoints inside a transaction; AName is a plain identifier (letters, digits, '_').
  // Rolling back to a savepoint undoes the work done since it and keeps the transaction.
  void Savepoint(const std::string& AName);
  void RollbackToSavepoint(const std::string& AName);
  void ReleaseSavepoint(const std::string& AName);

 protected:
  // Throws the error QueryVerbatim gives for AMarker; does nothing for "" (no marker).
  static void RefuseParameterMarker(const std::string& AMarker);
};

// How a transaction's commit outlasts a failure of the machine: as the connection's settings
// say, or always (Connection::BeginDurableTransaction).
enum class TDurability { duAsConnection, duDurable };

// BeginReads for the length of a scope.
class TReads {
 public:
  explicit TReads(Connection& AConnection) : FConnection(AConnection) { FConnection.BeginReads(); }
  ~TReads() { FConnection.EndReads(); }
  TReads(const TReads&) = delete;
  TReads& operator=(const TReads&) = delete;

 private:
  Connection& FConnection;
};

// A transaction for the length of a scope: rolled back unless Commit was called.
class Transaction {
 public:
  explicit Transaction(Connection& AConnection,
                       TDurability ADurability = TDurability::duAsConnection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Commits; throws DatabaseError (the work is then undone).
  void Commit();

 private:
  Connection& FConnection;
  bool FOpen = true;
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

// True when AConnection's database has the table ATable: a query over it that returns no row
// succeeds. Throws the DatabaseError of a failure of the whole database (locked, connection lost).
bool TableExists(Connection& AConnection, const std::string& ATable);

// True when the query ASelect, with AParams, would return a row; the server stops at the first.
// Errors escape.
bool AnyRow(Connection& AConnection, const std::string& ASelect, const Params& AParams = {});

// A text equal for two settings that reach the same database as far as their texts can tell:
// for an embedded database its file (folder resolved, symbolic links followed), else the server
// text and the database name, blanks around them and ASCII letter case aside. Never throws.
std::string DatabaseIdentity(const ConnectionSettings& settings);

// Builds "INSERT INTO table (c1, ...) VALUES (:c1, ...)".
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns);

// Builds "UPDATE table SET c1 = :c1, ... WHERE key = :key": the one form of row update.
std::string UpdateRowSql(const std::string& table, const std::vector<std::string>& columns,
                         const std::string& keyColumn);

}  // namespace nvq::db
