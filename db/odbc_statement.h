// TOdbcStatement: one prepared ODBC statement, bound and run again and again. It owns the
// value conversions between our Value and ODBC's C types, and reads every result of a run
// to its end, so the connection is never left busy (SQL Server without MARS allows one
// active result per connection).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/odbc_handle.h"
#include "db/odbc_session.h"

namespace nvq::db {

// How an amount is bound. SQL Server takes it as exact decimal text in a decimal(19,4)
// parameter. The SQLite driver binds any text as text, which would compare as text in an
// expression, so there a whole amount goes as an integer and any other as a double (what
// SQLite stores for it anyway).
enum class TMoneyBinding { DecimalText, Number };

// How the text reaches the server. A prepared text runs again and again in a scope of its
// own on SQL Server, so a SET it holds ends with it; a direct text runs as a batch of the
// session, so a SET ("SET DATEFORMAT dmy") holds for the rest of the connection. A verbatim
// text runs directly too, sent exactly as given: no marker is looked for or rewritten.
enum class TExecution { Prepared, Direct, Verbatim };

class TOdbcStatement final : public Statement {
 public:
  // Makes a statement of ASql, whose parameters are named (":name"), on the connection
  // ASession; a prepared one is prepared at once. The statement refers to the connection
  // without keeping it open: once the connection is closed (which frees the statement's
  // handle) every call throws. Throws DatabaseError.
  TOdbcStatement(const std::shared_ptr<TOdbcSession>& ASession, TMoneyBinding AMoneyBinding,
                 TExecution AExecution, const std::string& ASql);
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  // Binds the named parameters (names match without regard to case; a missing one throws)
  // and runs the statement; returns the rows changed by its first counted statement (0 for
  // an UPDATE that found no row).
  int64_t Execute(const Params& AParams) override;
  // Same binding; returns the first result that has columns (empty when none has).
  ResultSet Query(const Params& AParams);
  // Binds AValues to the markers in order (their count must match) and returns the first
  // result that has columns.
  ResultSet QueryPositional(const std::vector<Value>& AValues);

 private:
  struct TOutcome {
    int64_t rowsChanged = 0;
    ResultSet result;
  };
  TOutcome Run(const std::vector<Value>& AValues);

  std::weak_ptr<TOdbcSession> FSession;
  TMoneyBinding FMoneyBinding;
  std::shared_ptr<OdbcHandle> FStatement;
  std::vector<std::string> FNames;
  WideText FDirectText;  // the text run at each call; empty for a prepared statement
};

}  // namespace nvq::db
