// TOdbcStatement: one prepared ODBC statement, bound once per shape of its values and run
// again and again. It owns the value conversions between our Value and ODBC's C types, sends
// many rows as one parameter array where the driver takes them, and reads every result of a
// run to its end, so the connection is never left busy (SQL Server without MARS allows one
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

// How a text longer than an ordinary parameter (4,000 UTF-16 units, nvarchar(4000)) is bound
// so that the driver sends it whole. Each driver family has its own way to nvarchar(max), and
// the wrong one cuts without a word: FreeTDS declares every SQL_WVARCHAR nvarchar(4000) and
// sends the first 4,000 characters.
enum class TLongTextBinding {
  WideLongVarchar,   // SQL_WLONGVARCHAR: nvarchar(max) through FreeTDS; ODBC's own long type
  UnlimitedVarchar,  // SQL_WVARCHAR of column size 0 (SQL_SS_LENGTH_UNLIMITED): Microsoft's
  SizedVarchar,      // SQL_WVARCHAR of the text's own length, for drivers without the limit
};

// How the text reaches the server. A prepared text runs again and again in a scope of its
// own on SQL Server, so a SET it holds ends with it; a direct text runs as a batch of the
// session, so a SET ("SET DATEFORMAT dmy") holds for the rest of the connection. A verbatim
// text runs directly too, sent exactly as given: no marker is looked for or rewritten.
enum class TExecution { Prepared, Direct, Verbatim };

// What a statement needs to know of the driver and the server behind it.
struct TOdbcBindingRules {
  TMoneyBinding Money = TMoneyBinding::DecimalText;
  TLongTextBinding LongText = TLongTextBinding::WideLongVarchar;
  // Dates as the text "YYYY-MM-DDTHH:MM:SS.mmm" (SQL Server: converted to the type of the
  // column they meet, whatever DATEFORMAT says), else as ODBC timestamps.
  bool DatesAsText = true;
  // Whether ExecuteRows sends its rows as parameter arrays (the driver reports their row
  // counts and the state of each row); otherwise one row after the other.
  bool ParameterArrays = false;
  // Seconds a statement may run before the driver cancels it; 0: no limit.
  SQLULEN QueryTimeoutSeconds = 0;
};

class TOdbcStatement final : public Statement {
 public:
  // Makes a statement of ASql, whose parameters are named (":name"), on the connection
  // ASession; a prepared one is prepared at once. The statement refers to the connection
  // without keeping it open: once the connection is closed (which frees the statement's
  // handle) every call throws. Throws DatabaseError.
  TOdbcStatement(const std::shared_ptr<TOdbcSession>& ASession, const TOdbcBindingRules& ARules,
                 TExecution AExecution, const std::string& ASql);
  ~TOdbcStatement() override;
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  // Binds the named parameters (names match without regard to case; a missing one throws)
  // and runs the statement; returns the rows changed by its first counted statement (0 for
  // an UPDATE that found no row). The binding is kept while the values keep their shape
  // (types and size classes), so a prepared statement is prepared on the server once.
  int64_t Execute(const Params& AParams) override;
  // Runs the statement for every row; with parameter arrays the rows of one shape go out
  // together (one round trip for a batch through FreeTDS). Returns the rows changed in all.
  // A failing row throws DatabaseError naming its position; rows after it may have run too,
  // so callers run this inside a transaction and roll it back.
  int64_t ExecuteRows(const std::vector<Params>& ARows) override;
  // Same binding as Execute; returns the first result that has columns (empty when none has).
  ResultSet Query(const Params& AParams);
  // Binds AValues to the markers in order (their count must match) and returns the first
  // result that has columns.
  ResultSet QueryPositional(const std::vector<Value>& AValues);

 private:
  struct TBinding;
  struct TCell;
  struct TOutcome {
    int64_t rowsChanged = 0;
    ResultSet result;
  };
  using TRow = std::vector<TCell>;

  TRow Cells(const std::vector<Value>& AValues) const;
  TOutcome Run(const std::vector<TRow>& ARows);
  // Runs ARows[AFirst, ALast) in one execution; they share one shape.
  TOutcome RunChunk(const std::vector<TRow>& ARows, size_t AFirst, size_t ALast);
  void Bind(const std::vector<TRow>& ARows, size_t AFirst, size_t ALast);

  std::weak_ptr<TOdbcSession> FSession;
  TOdbcBindingRules FRules;
  std::shared_ptr<OdbcHandle> FStatement;
  std::vector<std::string> FNames;
  WideText FDirectText;  // the text run at each call; empty for a prepared statement
  std::unique_ptr<TBinding> FBinding;
};

}  // namespace nvq::db
