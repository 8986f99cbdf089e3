// Binding, running and fetching one ODBC statement.
#include "db/odbc_statement.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "db/odbc_check.h"
#include "db/positional_sql.h"
#include "platform/utf16.h"

namespace nvq::db {
namespace {

// nvarchar(4000) is the longest text SQL Server takes as an ordinary parameter; a wide
// varchar parameter declared longer goes as nvarchar(max) (not as the old ntext, which
// cannot be compared). A fixed size keeps one server plan for texts of any length below it.
constexpr SQLULEN kLongestPlainText = 4000;

// The storage of one bound parameter: ODBC reads it during SQLExecute, so it must stay in
// place until the run ends.
struct TBoundValue {
  SQLLEN indicator = 0;
  SQLBIGINT integer = 0;
  SQLDOUBLE number = 0;
  WideText text;
  std::string digits;
  SQL_TIMESTAMP_STRUCT stamp{};
};

// Puts the statement back to its start whatever way a run ends: the cursor of every
// result closed and the parameter bindings dropped.
class TCloseOnExit {
 public:
  explicit TCloseOnExit(SQLHSTMT AStatement) : FStatement(AStatement) {}
  ~TCloseOnExit() {
    SQLFreeStmt(FStatement, SQL_CLOSE);
    SQLFreeStmt(FStatement, SQL_RESET_PARAMS);
  }
  TCloseOnExit(const TCloseOnExit&) = delete;
  TCloseOnExit& operator=(const TCloseOnExit&) = delete;

 private:
  SQLHSTMT FStatement;
};

void Check(SQLRETURN ACode, SQLHSTMT AStatement, const std::string& AOperation) {
  CheckOdbc(ACode, SQL_HANDLE_STMT, AStatement, AOperation);
}

SQLRETURN BindInteger(SQLHSTMT AStatement, SQLUSMALLINT AIndex, int64_t AInteger,
                      TBoundValue& ASlot) {
  ASlot.integer = AInteger;
  return SQLBindParameter(AStatement, AIndex, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                          &ASlot.integer, 0, &ASlot.indicator);
}

SQLRETURN BindMoney(SQLHSTMT AStatement, SQLUSMALLINT AIndex, const Money& AMoney,
                    TMoneyBinding ABinding, TBoundValue& ASlot) {
  if (ABinding == TMoneyBinding::Number) {
    if (AMoney.Units() % 10'000 == 0)
      return BindInteger(AStatement, AIndex, AMoney.Units() / 10'000, ASlot);
    ASlot.number = static_cast<SQLDOUBLE>(AMoney.Units()) / 10'000;
    return SQLBindParameter(AStatement, AIndex, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                            &ASlot.number, 0, &ASlot.indicator);
  }
  ASlot.digits = AMoney.ToString();
  ASlot.indicator = static_cast<SQLLEN>(ASlot.digits.size());
  return SQLBindParameter(AStatement, AIndex, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 19, 4,
                          ASlot.digits.data(), ASlot.indicator, &ASlot.indicator);
}

void Bind(SQLHSTMT AStatement, SQLUSMALLINT AIndex, const Value& AValue,
          TMoneyBinding AMoneyBinding, TBoundValue& ASlot) {
  SQLRETURN rc;
  if (const auto* i = std::get_if<int64_t>(&AValue)) {
    rc = BindInteger(AStatement, AIndex, *i, ASlot);
  } else if (const auto* s = std::get_if<std::string>(&AValue)) {
    ASlot.text = ToWide(*s);
    ASlot.indicator = static_cast<SQLLEN>(ASlot.text.size() * sizeof(SQLWCHAR));
    rc = SQLBindParameter(AStatement, AIndex, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                          std::max<SQLULEN>(ASlot.text.size(), kLongestPlainText), 0,
                          ASlot.text.data(), ASlot.indicator, &ASlot.indicator);
  } else if (const auto* m = std::get_if<Money>(&AValue)) {
    rc = BindMoney(AStatement, AIndex, *m, AMoneyBinding, ASlot);
  } else if (const auto* d = std::get_if<DateTime>(&AValue)) {
    ASlot.stamp.year = static_cast<SQLSMALLINT>(d->Year());
    ASlot.stamp.month = static_cast<SQLUSMALLINT>(d->Month());
    ASlot.stamp.day = static_cast<SQLUSMALLINT>(d->Day());
    ASlot.stamp.hour = static_cast<SQLUSMALLINT>(d->Hour());
    ASlot.stamp.minute = static_cast<SQLUSMALLINT>(d->Minute());
    ASlot.stamp.second = static_cast<SQLUSMALLINT>(d->Second());
    ASlot.stamp.fraction = static_cast<SQLUINTEGER>(d->Millisecond()) * 1'000'000;  // ns
    ASlot.indicator = sizeof ASlot.stamp;
    // Column size 23 and 3 digits: the datetime type, milliseconds kept.
    rc = SQLBindParameter(AStatement, AIndex, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                          SQL_TYPE_TIMESTAMP, 23, 3, &ASlot.stamp, 0, &ASlot.indicator);
  } else {
    ASlot.indicator = SQL_NULL_DATA;
    rc = SQLBindParameter(AStatement, AIndex, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                          kLongestPlainText, 0, nullptr, 0, &ASlot.indicator);
  }
  Check(rc, AStatement, "Parametre bağlanamadı");
}

// Reads a variable-length column in pieces. AUnit is the size of the terminator the driver
// writes after character data (0 for binary). Returns false for NULL.
bool ReadPieces(SQLHSTMT AStatement, SQLUSMALLINT AColumn, SQLSMALLINT ACType, size_t AUnit,
                std::string& AData) {
  alignas(SQLWCHAR) char buffer[8192];
  const size_t room = sizeof buffer - AUnit;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(AStatement, AColumn, ACType, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;
    Check(rc, AStatement, "Sütun okunamadı");
    if (indicator == SQL_NULL_DATA) return false;
    const size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room
                           ? room
                           : static_cast<size_t>(indicator);
    AData.append(buffer, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

template <typename T>
bool ReadFixed(SQLHSTMT AStatement, SQLUSMALLINT AColumn, SQLSMALLINT ACType, T& AValue) {
  SQLLEN indicator = 0;
  Check(SQLGetData(AStatement, AColumn, ACType, &AValue, sizeof AValue, &indicator), AStatement,
        "Sütun okunamadı");
  return indicator != SQL_NULL_DATA;
}

Value ReadColumn(SQLHSTMT AStatement, SQLUSMALLINT AColumn, SQLSMALLINT ASqlType) {
  switch (ASqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
      SQLBIGINT integer = 0;
      if (!ReadFixed(AStatement, AColumn, SQL_C_SBIGINT, integer)) return std::monostate();
      return static_cast<int64_t>(integer);
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp{};
      if (!ReadFixed(AStatement, AColumn, SQL_C_TYPE_TIMESTAMP, stamp)) return std::monostate();
      try {
        return DateTime::FromParts(stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
                                   stamp.second, static_cast<int>(stamp.fraction / 1'000'000));
      } catch (const std::invalid_argument& error) {
        throw DatabaseError(std::string("Geçersiz tarih değeri okundu: ") + error.what());
      }
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      // Through the driver's own decimal text: exact for decimal and money columns.
      std::string digits;
      if (!ReadPieces(AStatement, AColumn, SQL_C_CHAR, 1, digits)) return std::monostate();
      if (auto money = Money::Parse(digits)) return *money;
      return digits;
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
      std::string bytes;
      if (!ReadPieces(AStatement, AColumn, SQL_C_BINARY, 0, bytes)) return std::monostate();
      return bytes;
    }
    default: {
      std::string wide;
      if (!ReadPieces(AStatement, AColumn, SQL_C_WCHAR, sizeof(SQLWCHAR), wide))
        return std::monostate();
      return Utf16LeToUtf8(wide);  // SQLWCHAR units in the machine's (little-endian) order
    }
  }
}

ResultSet FetchAll(SQLHSTMT AStatement, SQLSMALLINT AColumnCount) {
  std::vector<std::string> columns;
  std::vector<SQLSMALLINT> types;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(AColumnCount); ++i) {
    SQLWCHAR name[256];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeColW(AStatement, i, name, sizeof name / sizeof *name, &nameLength, &type,
                          &size, &digits, &nullable),
          AStatement, "Sütun bilgisi okunamadı");
    columns.push_back(FromWide(name, std::min<size_t>(nameLength, sizeof name / sizeof *name - 1)));
    types.push_back(type);
  }
  std::vector<std::vector<Value>> rows;
  for (;;) {
    const SQLRETURN rc = SQLFetch(AStatement);
    if (rc == SQL_NO_DATA) break;
    Check(rc, AStatement, "Satır okunamadı");
    std::vector<Value> row;
    row.reserve(types.size());
    for (size_t i = 0; i < types.size(); ++i)
      row.push_back(ReadColumn(AStatement, static_cast<SQLUSMALLINT>(i + 1), types[i]));
    rows.push_back(std::move(row));
  }
  return ResultSet(std::move(columns), std::move(rows));
}

}  // namespace

TOdbcStatement::TOdbcStatement(const std::shared_ptr<TOdbcSession>& ASession,
                               TMoneyBinding AMoneyBinding, TExecution AExecution,
                               const std::string& ASql)
    : FSession(ASession), FMoneyBinding(AMoneyBinding), FStatement(ASession->NewStatement()) {
  if (AExecution == TExecution::Verbatim) {
    FDirectText = ToWide(ASql);
    if (FDirectText.empty()) throw DatabaseError("SQL komutu boş");
    return;
  }
  PositionalSql positional = ToPositionalSql(ASql);
  FNames = std::move(positional.names);
  WideText text = ToWide(positional.sql);
  if (text.empty()) throw DatabaseError("SQL komutu boş");
  if (AExecution == TExecution::Direct) {
    FDirectText = std::move(text);
    return;
  }
  Check(SQLPrepareW(FStatement->Get(), const_cast<SQLWCHAR*>(text.c_str()),
                    static_cast<SQLINTEGER>(text.size())),
        FStatement->Get(), "SQL komutu hazırlanamadı");
}

int64_t TOdbcStatement::Execute(const Params& AParams) {
  return Run(ValuesInOrder(FNames, AParams)).rowsChanged;
}

ResultSet TOdbcStatement::Query(const Params& AParams) {
  return Run(ValuesInOrder(FNames, AParams)).result;
}

ResultSet TOdbcStatement::QueryPositional(const std::vector<Value>& AValues) {
  if (AValues.size() != FNames.size())
    throw DatabaseError("Değer sayısı tutmuyor: " + std::to_string(AValues.size()) + " değer, " +
                        std::to_string(FNames.size()) + " alan");
  return Run(AValues).result;
}

TOdbcStatement::TOutcome TOdbcStatement::Run(const std::vector<Value>& AValues) {
  const auto session = FSession.lock();
  if (!session) throw DatabaseError("Veri tabanı bağlantısı kapalı");
  SQLHSTMT statement = FStatement->Get();
  TCloseOnExit close(statement);
  std::deque<TBoundValue> slots(AValues.size());
  for (size_t i = 0; i < AValues.size(); ++i)
    Bind(statement, static_cast<SQLUSMALLINT>(i + 1), AValues[i], FMoneyBinding, slots[i]);

  TOutcome outcome;
  bool counted = false, fetched = false;
  // Takes what the current result holds: the first one with columns is the answer, the
  // first row count the rows changed.
  const auto takeResult = [&] {
    SQLSMALLINT columnCount = 0;
    Check(SQLNumResultCols(statement, &columnCount), statement, "Sonuç okunamadı");
    if (columnCount > 0 && !fetched) {
      outcome.result = FetchAll(statement, columnCount);
      fetched = true;
    } else if (columnCount == 0 && !counted) {
      SQLLEN rows = 0;
      Check(SQLRowCount(statement, &rows), statement, "Değişen satır sayısı okunamadı");
      outcome.rowsChanged = rows > 0 ? rows : 0;
      counted = true;
    }
  };
  SQLRETURN rc = FDirectText.empty() ? SQLExecute(statement)
                                     : SQLExecDirectW(statement, FDirectText.data(),
                                                      static_cast<SQLINTEGER>(FDirectText.size()));
  if (rc == SQL_NO_DATA) {
    counted = true;  // a searched UPDATE or DELETE that found no row; later results still come
  } else {
    Check(rc, statement, "SQL komutu çalıştırılamadı");
    takeResult();
  }
  // Every result is read, so errors of later statements in the text surface here.
  while ((rc = SQLMoreResults(statement)) != SQL_NO_DATA) {
    Check(rc, statement, "SQL komutu çalıştırılamadı");
    takeResult();
  }
  return outcome;
}

}  // namespace nvq::db
