// Binding, running and fetching one ODBC statement.
#include "db/odbc_statement.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "db/odbc_check.h"
#include "db/positional_sql.h"
#include "platform/utf16.h"

namespace nvq::db {
namespace {

// nvarchar(4000) is the longest text SQL Server takes as an ordinary parameter. Texts up to it
// are declared with that one size, so the server keeps one plan for texts of any length below
// it; longer ones go the driver's own way to nvarchar(max).
constexpr size_t kLongestPlainText = 4000;
// The smallest room a bound text gets per row (UTF-16 units with the terminator): most texts
// fit, so a statement is seldom bound (and prepared on the server) again for a longer one.
constexpr size_t kSmallestTextRoom = 256;
// Parameter buffers of one execution stay below this many bytes; more rows go in the next.
constexpr size_t kArrayBudgetBytes = 8u << 20;

// What one value is bound as.
enum class TCellKind { Null, Integer, Double, Decimal, Text, LongText, DateText, Timestamp };

void Check(SQLRETURN ACode, SQLHSTMT AStatement, const std::string& AOperation) {
  CheckOdbc(ACode, SQL_HANDLE_STMT, AStatement, AOperation);
}

size_t RoundUpToPowerOfTwo(size_t AValue) {
  size_t result = 1;
  while (result < AValue) result <<= 1;
  return result;
}

// Closes the cursor of every result however a run ends; the parameter bindings stay, so the
// next run reuses them (a driver prepares a statement again whenever it is bound again).
class TCloseOnExit {
 public:
  explicit TCloseOnExit(SQLHSTMT AStatement) : FStatement(AStatement) {}
  ~TCloseOnExit() { SQLFreeStmt(FStatement, SQL_CLOSE); }
  TCloseOnExit(const TCloseOnExit&) = delete;
  TCloseOnExit& operator=(const TCloseOnExit&) = delete;

 private:
  SQLHSTMT FStatement;
};

}  // namespace

// One value ready to be copied into its parameter buffer.
struct TOdbcStatement::TCell {
  TCellKind Kind = TCellKind::Null;
  int64_t Integer = 0;
  double Number = 0;
  WideText Text;
  std::string Chars;  // decimal digits or a date text
  SQL_TIMESTAMP_STRUCT Stamp{};

  // Bytes the value takes in a buffer, terminator included.
  size_t Bytes() const {
    switch (Kind) {
      case TCellKind::Text:
      case TCellKind::LongText:
        return (Text.size() + 1) * sizeof(SQLWCHAR);
      case TCellKind::Decimal:
      case TCellKind::DateText:
        return Chars.size() + 1;
      default:
        return 0;
    }
  }
};

// The parameter buffers the driver is bound to. They stay in place between runs: the driver
// reads them at every execution, and binding anew would make it prepare the statement again.
struct TOdbcStatement::TBinding {
  struct TSlot {
    TCellKind Kind = TCellKind::Null;
    // Bound as a text only because every value so far was NULL: later integers go into it as
    // their digits (the server converts them for the column) rather than binding, and so
    // preparing, the statement again.
    bool NullsOnly = false;
    size_t ElementBytes = 0;
    std::vector<char> Buffer;
    std::vector<SQLLEN> Indicators;
  };
  std::vector<TSlot> Slots;
  size_t Capacity = 0;  // rows the buffers hold
  std::vector<SQLUSMALLINT> Status;
  SQLULEN Processed = 0;
  SQLULEN ParamsetSize = 1;
  bool Bound = false;
};

namespace {

// Whether a buffer bound for ABound takes a value of AKind. A long-text buffer takes short
// texts too, so a statement that once sent a long text is not bound again for short ones.
bool Takes(TCellKind ABound, TCellKind AKind) {
  return AKind == TCellKind::Null || ABound == AKind ||
         (ABound == TCellKind::LongText && AKind == TCellKind::Text);
}

// The kind a chunk binds for a parameter whose rows so far have AKind, given a row of
// ARow; false when the row cannot share the chunk.
bool Widen(TCellKind& AKind, TCellKind ARow) {
  if (Takes(AKind, ARow)) return true;
  if (AKind == TCellKind::Null || (AKind == TCellKind::Text && ARow == TCellKind::LongText)) {
    AKind = ARow;
    return true;
  }
  return false;
}

size_t ElementBytes(TCellKind AKind, size_t ANeeded) {
  switch (AKind) {
    case TCellKind::Integer:
      return sizeof(SQLBIGINT);
    case TCellKind::Double:
      return sizeof(SQLDOUBLE);
    case TCellKind::Timestamp:
      return sizeof(SQL_TIMESTAMP_STRUCT);
    case TCellKind::Decimal:
    case TCellKind::DateText:
      return 32;
    case TCellKind::LongText:
      return RoundUpToPowerOfTwo(
          std::max<size_t>(ANeeded, (kLongestPlainText + 2) * sizeof(SQLWCHAR)));
    default:  // Text, and NULL bound as a text
      return RoundUpToPowerOfTwo(std::max<size_t>(ANeeded, kSmallestTextRoom * sizeof(SQLWCHAR)));
  }
}

struct TSqlForm {
  SQLSMALLINT CType, SqlType;
  SQLULEN ColumnSize;
  SQLSMALLINT Digits;
};

TSqlForm FormOf(TCellKind AKind, size_t AElementBytes, const TOdbcBindingRules& ARules) {
  switch (AKind) {
    case TCellKind::Integer:
      return {SQL_C_SBIGINT, SQL_BIGINT, 0, 0};
    case TCellKind::Double:
      return {SQL_C_DOUBLE, SQL_DOUBLE, 0, 0};
    case TCellKind::Decimal:
      return {SQL_C_CHAR, SQL_DECIMAL, 19, 4};
    case TCellKind::DateText:
      return {SQL_C_CHAR, SQL_VARCHAR, 23, 0};
    case TCellKind::Timestamp:
      // Column size 23 and 3 digits: the datetime type, milliseconds kept.
      return {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3};
    case TCellKind::LongText: {
      const SQLULEN units = AElementBytes / sizeof(SQLWCHAR) - 1;
      switch (ARules.LongText) {
        case TLongTextBinding::WideLongVarchar:
          return {SQL_C_WCHAR, SQL_WLONGVARCHAR, units, 0};
        case TLongTextBinding::UnlimitedVarchar:
          return {SQL_C_WCHAR, SQL_WVARCHAR, 0, 0};
        case TLongTextBinding::SizedVarchar:
          return {SQL_C_WCHAR, SQL_WVARCHAR, units, 0};
      }
      break;
    }
    default:
      break;
  }
  return {SQL_C_WCHAR, SQL_WVARCHAR, kLongestPlainText, 0};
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
                               const TOdbcBindingRules& ARules, TExecution AExecution,
                               const std::string& ASql)
    : FSession(ASession),
      FRules(ARules),
      FStatement(ASession->NewStatement()),
      FBinding(std::make_unique<TBinding>()) {
  if (FRules.QueryTimeoutSeconds > 0)
    Check(SQLSetStmtAttrW(FStatement->Get(), SQL_ATTR_QUERY_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(FRules.QueryTimeoutSeconds), 0),
          FStatement->Get(), "Komut zaman aşımı ayarlanamadı");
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

// The buffers go before the handle; freeing the handle reads none of them.
TOdbcStatement::~TOdbcStatement() = default;

int64_t TOdbcStatement::Execute(const Params& AParams) {
  return Run({Cells(ValuesInOrder(FNames, AParams))}).rowsChanged;
}

int64_t TOdbcStatement::ExecuteRows(const std::vector<Params>& ARows) {
  std::vector<TRow> rows;
  rows.reserve(ARows.size());
  for (const Params& row : ARows) rows.push_back(Cells(ValuesInOrder(FNames, row)));
  return Run(rows).rowsChanged;
}

ResultSet TOdbcStatement::Query(const Params& AParams) {
  return Run({Cells(ValuesInOrder(FNames, AParams))}).result;
}

ResultSet TOdbcStatement::QueryPositional(const std::vector<Value>& AValues) {
  if (AValues.size() != FNames.size())
    throw DatabaseError("Değer sayısı tutmuyor: " + std::to_string(AValues.size()) + " değer, " +
                        std::to_string(FNames.size()) + " alan");
  return Run({Cells(AValues)}).result;
}

TOdbcStatement::TRow TOdbcStatement::Cells(const std::vector<Value>& AValues) const {
  TRow row(AValues.size());
  for (size_t i = 0; i < AValues.size(); ++i) {
    TCell& cell = row[i];
    const Value& value = AValues[i];
    if (const auto* integer = std::get_if<int64_t>(&value)) {
      cell.Kind = TCellKind::Integer;
      cell.Integer = *integer;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      cell.Text = ToWide(*text);
      cell.Kind = cell.Text.size() <= kLongestPlainText ? TCellKind::Text : TCellKind::LongText;
    } else if (const auto* money = std::get_if<Money>(&value)) {
      if (FRules.Money == TMoneyBinding::DecimalText) {
        cell.Kind = TCellKind::Decimal;
        cell.Chars = money->ToString();
      } else if (money->Units() % 10'000 == 0) {
        cell.Kind = TCellKind::Integer;
        cell.Integer = money->Units() / 10'000;
      } else {
        cell.Kind = TCellKind::Double;
        cell.Number = static_cast<double>(money->Units()) / 10'000;
      }
    } else if (const auto* date = std::get_if<DateTime>(&value)) {
      if (FRules.DatesAsText) {
        // ISO 8601 with the 'T': SQL Server reads this form the same way under every
        // DATEFORMAT and language, for datetime as for datetime2 (without the 'T' a datetime
        // reads "YYYY-DD-MM" under DATEFORMAT dmy).
        cell.Kind = TCellKind::DateText;
        cell.Chars = date->ToIso();
        cell.Chars[10] = 'T';
      } else {
        cell.Kind = TCellKind::Timestamp;
        cell.Stamp.year = static_cast<SQLSMALLINT>(date->Year());
        cell.Stamp.month = static_cast<SQLUSMALLINT>(date->Month());
        cell.Stamp.day = static_cast<SQLUSMALLINT>(date->Day());
        cell.Stamp.hour = static_cast<SQLUSMALLINT>(date->Hour());
        cell.Stamp.minute = static_cast<SQLUSMALLINT>(date->Minute());
        cell.Stamp.second = static_cast<SQLUSMALLINT>(date->Second());
        cell.Stamp.fraction = static_cast<SQLUINTEGER>(date->Millisecond()) * 1'000'000;  // ns
      }
    }
  }
  return row;
}

TOdbcStatement::TOutcome TOdbcStatement::Run(const std::vector<TRow>& ARows) {
  if (ARows.empty()) return {};
  if (ARows.size() == 1) return RunChunk(ARows, 0, 1);
  // Consecutive rows of one shape share an execution, within the buffer budget. A statement
  // without parameters runs once a row.
  TOutcome outcome;
  const size_t width = FNames.size();
  const bool arrays = FRules.ParameterArrays && width > 0;
  for (size_t first = 0; first < ARows.size();) {
    std::vector<TCellKind> kinds(width, TCellKind::Null);
    std::vector<size_t> needed(width, 0);
    size_t last = first;
    while (last < ARows.size() && (arrays || last == first)) {
      std::vector<TCellKind> widened = kinds;
      std::vector<size_t> grown = needed;
      bool fits = true;
      size_t rowBytes = 0;
      for (size_t i = 0; i < width && fits; ++i) {
        fits = Widen(widened[i], ARows[last][i].Kind);
        grown[i] = std::max(grown[i], ARows[last][i].Bytes());
        rowBytes += ElementBytes(widened[i], grown[i]);
      }
      if (last > first && (!fits || rowBytes * (last - first + 1) > kArrayBudgetBytes)) break;
      kinds = std::move(widened);
      needed = std::move(grown);
      ++last;
    }
    outcome.rowsChanged += RunChunk(ARows, first, last).rowsChanged;
    first = last;
  }
  return outcome;
}

void TOdbcStatement::Bind(const std::vector<TRow>& ARows, size_t AFirst, size_t ALast) {
  TBinding& binding = *FBinding;
  const size_t rows = ALast - AFirst;
  const size_t width = FNames.size();
  std::vector<TCellKind> kinds(width, TCellKind::Null);
  std::vector<size_t> needed(width, 0);
  for (size_t r = AFirst; r < ALast; ++r)
    for (size_t i = 0; i < width; ++i) {
      Widen(kinds[i], ARows[r][i].Kind);
      needed[i] = std::max(needed[i], ARows[r][i].Bytes());
    }
  bool reuse = binding.Bound && rows <= binding.Capacity && binding.Slots.size() == width;
  for (size_t i = 0; i < width && reuse; ++i) {
    const TBinding::TSlot& slot = binding.Slots[i];
    reuse = (Takes(slot.Kind, kinds[i]) || (slot.NullsOnly && kinds[i] == TCellKind::Integer)) &&
            needed[i] <= slot.ElementBytes;
  }
  if (reuse) return;

  SQLHSTMT statement = FStatement->Get();
  binding.Bound = false;
  Check(SQLFreeStmt(statement, SQL_RESET_PARAMS), statement, "Parametreler bırakılamadı");
  const size_t capacity = std::max(rows, binding.Capacity);
  std::vector<TBinding::TSlot> slots(width);
  for (size_t i = 0; i < width; ++i) {
    TBinding::TSlot& slot = slots[i];
    // A parameter that has been NULL so far keeps the kind it was bound with.
    if (kinds[i] == TCellKind::Null && i < binding.Slots.size()) {
      slot.Kind = binding.Slots[i].Kind;
      slot.NullsOnly = binding.Slots[i].NullsOnly;
    } else {
      slot.Kind = kinds[i];
    }
    if (slot.Kind == TCellKind::Null) {
      slot.Kind = TCellKind::Text;
      slot.NullsOnly = true;
    }
    size_t element = ElementBytes(slot.Kind, needed[i]);
    if (i < binding.Slots.size() && binding.Slots[i].Kind == slot.Kind)
      element = std::max(element, binding.Slots[i].ElementBytes);
    slot.ElementBytes = element;
    slot.Buffer.assign(element * capacity, 0);
    slot.Indicators.assign(capacity, SQL_NULL_DATA);
    const TSqlForm form = FormOf(slot.Kind, element, FRules);
    Check(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, form.CType,
                           form.SqlType, form.ColumnSize, form.Digits, slot.Buffer.data(),
                           static_cast<SQLLEN>(element), slot.Indicators.data()),
          statement, "Parametre bağlanamadı");
  }
  binding.Slots = std::move(slots);
  binding.Capacity = capacity;
  if (FRules.ParameterArrays) {
    binding.Status.assign(capacity, SQL_PARAM_UNUSED);
    Check(SQLSetStmtAttrW(statement, SQL_ATTR_PARAM_STATUS_PTR, binding.Status.data(), 0),
          statement, "Parametre dizisi ayarlanamadı");
    Check(SQLSetStmtAttrW(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, &binding.Processed, 0),
          statement, "Parametre dizisi ayarlanamadı");
  }
  binding.Bound = true;
}

TOdbcStatement::TOutcome TOdbcStatement::RunChunk(const std::vector<TRow>& ARows, size_t AFirst,
                                                  size_t ALast) {
  const auto session = FSession.lock();
  if (!session)
    throw DatabaseError("Veri tabanı bağlantısı kapalı", TFailureScope::fsDatabase);
  session->BeforeStatement();
  SQLHSTMT statement = FStatement->Get();
  TCloseOnExit close(statement);
  // After a failed run the statement is bound afresh, which makes the driver prepare it
  // again: FreeTDS 1.3 otherwise goes on executing a handle that a cancelled first run never
  // received ("Unknown error" on every later run).
  struct TUnbindOnFailure {
    TBinding& Binding;
    int Exceptions = std::uncaught_exceptions();
    ~TUnbindOnFailure() {
      if (std::uncaught_exceptions() > Exceptions) Binding.Bound = false;
    }
  } unbind{*FBinding};
  Bind(ARows, AFirst, ALast);

  TBinding& binding = *FBinding;
  const size_t rows = ALast - AFirst;
  for (size_t i = 0; i < binding.Slots.size(); ++i) {
    TBinding::TSlot& slot = binding.Slots[i];
    for (size_t r = 0; r < rows; ++r) {
      const TCell& cell = ARows[AFirst + r][i];
      char* element = slot.Buffer.data() + r * slot.ElementBytes;
      SQLLEN& indicator = slot.Indicators[r];
      switch (cell.Kind) {
        case TCellKind::Null:
          indicator = SQL_NULL_DATA;
          break;
        case TCellKind::Integer:
          if (slot.Kind == TCellKind::Text) {
            const WideText digits = ToWide(std::to_string(cell.Integer));
            std::memcpy(element, digits.c_str(), (digits.size() + 1) * sizeof(SQLWCHAR));
            indicator = static_cast<SQLLEN>(digits.size() * sizeof(SQLWCHAR));
            break;
          }
          std::memcpy(element, &cell.Integer, sizeof(SQLBIGINT));
          indicator = 0;
          break;
        case TCellKind::Double:
          std::memcpy(element, &cell.Number, sizeof(SQLDOUBLE));
          indicator = 0;
          break;
        case TCellKind::Timestamp:
          std::memcpy(element, &cell.Stamp, sizeof cell.Stamp);
          indicator = sizeof cell.Stamp;
          break;
        case TCellKind::Decimal:
        case TCellKind::DateText:
          std::memcpy(element, cell.Chars.c_str(), cell.Chars.size() + 1);
          indicator = static_cast<SQLLEN>(cell.Chars.size());
          break;
        case TCellKind::Text:
        case TCellKind::LongText:
          std::memcpy(element, cell.Text.c_str(), (cell.Text.size() + 1) * sizeof(SQLWCHAR));
          indicator = static_cast<SQLLEN>(cell.Text.size() * sizeof(SQLWCHAR));
          break;
      }
    }
  }
  if (FRules.ParameterArrays && binding.ParamsetSize != rows) {
    Check(SQLSetStmtAttrW(statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
          statement, "Parametre dizisi ayarlanamadı");
    binding.ParamsetSize = rows;
  }

  const bool array = rows > 1;
  // A row run on its own as part of many is named by its position.
  const std::string operation =
      std::string("SQL komutu çalıştırılamadı") +
      (ARows.size() > 1 && !array ? " (" + std::to_string(AFirst + 1) + ". satır)" : "");
  // The row of a parameter array that failed (the driver marks it), named in the error text.
  const auto failedRow = [&]() -> std::optional<std::string> {
    for (size_t r = 0; array && r < rows; ++r)
      if (binding.Status[r] == SQL_PARAM_ERROR)
        return "SQL komutu çalıştırılamadı (" + std::to_string(AFirst + r + 1) + ". satır)";
    return std::nullopt;
  };
  TOutcome outcome;
  bool counted = false, fetched = false;
  // Takes what the current result holds: the first one with columns is the answer; the first
  // row count is the rows changed, or, for an array, the sum of all.
  const auto takeResult = [&] {
    SQLSMALLINT columnCount = 0;
    Check(SQLNumResultCols(statement, &columnCount), statement, "Sonuç okunamadı");
    if (columnCount > 0 && !fetched) {
      outcome.result = FetchAll(statement, columnCount);
      fetched = true;
    } else if (columnCount == 0 && (!counted || array)) {
      SQLLEN changed = 0;
      Check(SQLRowCount(statement, &changed), statement, "Değişen satır sayısı okunamadı");
      outcome.rowsChanged += changed > 0 ? changed : 0;
      counted = true;
    }
  };
  SQLRETURN rc = FDirectText.empty() ? SQLExecute(statement)
                                     : SQLExecDirectW(statement, FDirectText.data(),
                                                      static_cast<SQLINTEGER>(FDirectText.size()));
  if (rc == SQL_NO_DATA) {
    counted = true;  // a searched UPDATE or DELETE that found no row; later results still come
  } else {
    const std::optional<std::string> failed = failedRow();
    if (!SQL_SUCCEEDED(rc)) Check(rc, statement, failed.value_or(operation));
    // A driver may report a failed row of an array as a success "with information".
    if (failed) ThrowOdbc(SQL_HANDLE_STMT, statement, *failed);
    takeResult();
  }
  // Every result is read, so errors of later statements in the text surface here.
  while ((rc = SQLMoreResults(statement)) != SQL_NO_DATA) {
    Check(rc, statement, operation);
    takeResult();
  }
  return outcome;
}

}  // namespace nvq::db
