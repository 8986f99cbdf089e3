// TSqliteStatement: one compiled SQLite statement, bound and run again and again. It owns
// the value conversions between our Value and SQLite's storage classes, and always reads a
// result to its end so that no statement keeps a read snapshot of the database open.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nvq::db {

class TSqliteStatement final : public Statement {
 public:
  // Compiles ASql, which must hold exactly one statement. The statement refers to the
  // connection without keeping it open: once the connection is closed every call throws.
  // Throws DatabaseError for an SQL error, an empty text or a text of several statements.
  TSqliteStatement(const std::shared_ptr<sqlite3>& ADb, const std::string& ASql);
  ~TSqliteStatement() override;
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  // Binds the named parameters (":name"; names match without regard to case) and runs the
  // statement to its end; returns the rows changed (0 for a query). A parameter the SQL
  // names but AParams lacks throws DatabaseError; parameters the SQL does not name are ignored.
  int64_t Execute(const Params& AParams) override;
  // Rows of a plain insert ("INSERT INTO t (a, b) VALUES (:a, :b)", each parameter once and
  // nothing else) go several at a time in one multi-row statement, so that SQLite's work per
  // statement (its run's setup, the AUTOINCREMENT counter read and written back) is shared. A
  // batch that fails is undone by SQLite alone and its rows run again one at a time, so an
  // error names its row; an error that cost the transaction itself is thrown as it is. Any
  // other text runs row by row.
  int64_t ExecuteRows(const std::vector<Params>& ARows) override;
  // Same binding; returns the whole result.
  ResultSet Query(const Params& AParams);
  // Binds AValues to the parameters in the order they appear (their count must match) and
  // returns the whole result.
  ResultSet QueryPositional(const std::vector<Value>& AValues);
  // The first parameter the statement takes, as the text writes it (":name", "@name",
  // "$name", "?NNN" or "?"); "" when it takes none.
  std::string FirstParameter() const;

 private:
  std::shared_ptr<sqlite3> Lock() const;
  void BindNamed(sqlite3* ADb, const Params& AParams);
  void Bind(sqlite3* ADb, sqlite3_stmt* AStatement, int AIndex, const Value& AValue);
  // Runs rows [AFrom, AFrom + FBatchRows) in the multi-row statement; nullopt when the batch
  // failed and was undone while the transaction stayed open.
  std::optional<int64_t> ExecuteBatch(sqlite3* ADb, const std::vector<Params>& ARows, size_t AFrom);
  ResultSet Fetch(sqlite3* ADb);

  std::weak_ptr<sqlite3> FDb;
  sqlite3_stmt* FStatement = nullptr;
  // The parameter names in marker order, without ':' ("" for an unnamed marker).
  std::vector<std::string> FNames;
  // The multi-row form of a plain insert ("" for any other text), its rows, and the statement
  // compiled from it at its first use.
  std::string FBatchSql;
  size_t FBatchRows = 0;
  sqlite3_stmt* FBatch = nullptr;
};

}  // namespace nvq::db
