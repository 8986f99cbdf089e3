// Binding, running and fetching one SQLite statement.
#include "db/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "db/sqlite_check.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

// Puts the statement back to its start whatever way a run ends. sqlite3_reset repeats the
// code of the step that failed, which has been reported already, so its result is not checked.
class TResetOnExit {
 public:
  explicit TResetOnExit(sqlite3_stmt* AStatement) : FStatement(AStatement) {}
  ~TResetOnExit() {
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
  }
  TResetOnExit(const TResetOnExit&) = delete;
  TResetOnExit& operator=(const TResetOnExit&) = delete;

 private:
  sqlite3_stmt* FStatement;
};

// A REAL is read through its 15-digit text, the precision SQLite itself guarantees, so a
// stored 10.25 reads as exactly 10.25 and sums such as 0.1 + 0.2 lose their binary noise.
// to_chars, unlike printf, writes '.' whatever the locale's decimal separator is.
Value RealToMoney(double AReal, const char* AColumn) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, AReal, std::chars_format::general, 15);
  const std::string_view digits(text, static_cast<size_t>(written.ptr - text));
  if (auto money = Money::Parse(digits)) return *money;
  throw DatabaseError("'" + std::string(digits) + "' tutar olarak okunamaz (" + AColumn + ")");
}

Value ReadColumn(sqlite3_stmt* AStatement, int AIndex) {
  switch (sqlite3_column_type(AStatement, AIndex)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(AStatement, AIndex));
    case SQLITE_FLOAT:
      return RealToMoney(sqlite3_column_double(AStatement, AIndex),
                         sqlite3_column_name(AStatement, AIndex));
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(AStatement, AIndex)),
                         sqlite3_column_bytes(AStatement, AIndex));
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(AStatement, AIndex));
      return std::string(bytes ? bytes : "", sqlite3_column_bytes(AStatement, AIndex));
    }
    default:
      return std::monostate();
  }
}

// Rows a multi-row insert takes at most, and values it binds at most: a batch of a wide row
// stays shorter, as its compile (once per connection) grows with its values while the work
// shared per row hardly does.
constexpr size_t kMostRowsPerInsert = 32;
constexpr size_t kMostParameters = 256;

// ASql's VALUES list with ARows rows of positional markers, when ASql is a plain insert of
// the parameters ANames, each once and in order ("INSERT INTO t (a, b) VALUES (:a, :b)");
// else "".
std::string MultiRowInsert(const std::string& ASql, const std::vector<std::string>& ANames,
                           size_t ARows) {
  if (ANames.empty() || !StartsWithNoCase(ASql, "INSERT INTO ")) return "";
  const size_t values = ToLowerAscii(ASql).rfind("values");
  if (values == std::string::npos ||
      !(std::isspace(static_cast<unsigned char>(ASql[values - 1])) || ASql[values - 1] == ')'))
    return "";
  std::string tuple, wanted = "(";
  for (size_t i = values + 6; i < ASql.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(ASql[i]))) tuple += ASql[i];
  for (const std::string& name : ANames) {
    if (name.empty()) return "";
    wanted += (wanted.size() > 1 ? ",:" : ":") + name;
  }
  if (tuple != wanted + ")") return "";
  std::string row = "(";
  for (size_t i = 0; i < ANames.size(); ++i) row += i ? ", ?" : "?";
  row += ")";
  std::string sql = ASql.substr(0, values) + " VALUES " + row;
  for (size_t i = 1; i < ARows; ++i) sql += ", " + row;
  return sql;
}

}  // namespace

TSqliteStatement::TSqliteStatement(const std::shared_ptr<sqlite3>& ADb, const std::string& ASql)
    : FDb(ADb) {
  const char* tail = nullptr;
  CheckSqlite(sqlite3_prepare_v2(ADb.get(), ASql.c_str(), static_cast<int>(ASql.size()),
                                 &FStatement, &tail),
              ADb.get(), "SQL komutu hazırlanamadı");
  if (!FStatement) throw DatabaseError("SQL komutu boş");
  // A second statement would silently be left out; refuse the text instead.
  sqlite3_stmt* next = nullptr;
  const int rc = sqlite3_prepare_v2(ADb.get(), tail, -1, &next, nullptr);
  const bool moreStatements = next != nullptr;
  sqlite3_finalize(next);
  if (rc != SQLITE_OK || moreStatements) {
    sqlite3_finalize(FStatement);
    throw DatabaseError("SQL metni birden çok komut içeriyor; komutlar tek tek çalıştırılmalı");
  }
  for (int index = 1; index <= sqlite3_bind_parameter_count(FStatement); ++index) {
    const char* name = sqlite3_bind_parameter_name(FStatement, index);
    FNames.push_back(name ? name + 1 : "");
  }
  FBatchRows = FNames.empty() ? 0 : std::min(kMostRowsPerInsert, kMostParameters / FNames.size());
  if (FBatchRows > 1) FBatchSql = MultiRowInsert(ASql, FNames, FBatchRows);
  if (FBatchSql.empty()) FBatchRows = 0;
}

TSqliteStatement::~TSqliteStatement() {
  sqlite3_finalize(FBatch);
  sqlite3_finalize(FStatement);
}

int64_t TSqliteStatement::ExecuteRows(const std::vector<Params>& ARows) {
  if (FBatchRows == 0 || ARows.size() < FBatchRows) return ExecuteEach(ARows, 0, ARows.size());
  const auto db = Lock();
  if (!FBatch)
    CheckSqlite(sqlite3_prepare_v2(db.get(), FBatchSql.c_str(), static_cast<int>(FBatchSql.size()),
                                   &FBatch, nullptr),
                db.get(), "SQL komutu hazırlanamadı");
  int64_t changed = 0;
  size_t from = 0;
  for (; from + FBatchRows <= ARows.size(); from += FBatchRows) {
    const std::optional<int64_t> batch = ExecuteBatch(db.get(), ARows, from);
    changed += batch ? *batch : ExecuteEach(ARows, from, from + FBatchRows);
  }
  return changed + ExecuteEach(ARows, from, ARows.size());
}

std::optional<int64_t> TSqliteStatement::ExecuteBatch(sqlite3* ADb, const std::vector<Params>& ARows,
                                                      size_t AFrom) {
  TResetOnExit reset(FBatch);
  const bool inTransaction = sqlite3_get_autocommit(ADb) == 0;
  try {
    int index = 1;
    for (size_t row = AFrom; row < AFrom + FBatchRows; ++row)
      for (size_t place = 0; place < FNames.size(); ++place)
        Bind(ADb, FBatch, index++, ParamValue(ARows[row], place, FNames[place]));
    const int rc = sqlite3_step(FBatch);
    CheckSqlite(rc == SQLITE_ROW ? SQLITE_MISUSE : rc, ADb, "SQL komutu çalıştırılamadı");
  } catch (const DatabaseError& error) {
    // A failure of the whole database, or one that ended the transaction, is not the rows'.
    if (error.EndsDatabaseWork() || (inTransaction && sqlite3_get_autocommit(ADb) != 0)) throw;
    return std::nullopt;
  }
  return sqlite3_changes64(ADb);
}

std::shared_ptr<sqlite3> TSqliteStatement::Lock() const {
  auto db = FDb.lock();
  if (!db) throw DatabaseError("Veri tabanı bağlantısı kapalı", TFailureScope::fsDatabase);
  return db;
}

int64_t TSqliteStatement::Execute(const Params& AParams) {
  const auto db = Lock();
  TResetOnExit reset(FStatement);
  BindNamed(db.get(), AParams);
  const sqlite3_int64 totalBefore = sqlite3_total_changes64(db.get());
  int rc;
  while ((rc = sqlite3_step(FStatement)) == SQLITE_ROW) {
  }
  CheckSqlite(rc, db.get(), "SQL komutu çalıştırılamadı");
  // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE, also across
  // statements that change no row (DDL, queries); the total tells whether this one did.
  return sqlite3_total_changes64(db.get()) == totalBefore ? 0 : sqlite3_changes64(db.get());
}

ResultSet TSqliteStatement::Query(const Params& AParams) {
  const auto db = Lock();
  TResetOnExit reset(FStatement);
  BindNamed(db.get(), AParams);
  return Fetch(db.get());
}

ResultSet TSqliteStatement::QueryPositional(const std::vector<Value>& AValues) {
  const auto db = Lock();
  TResetOnExit reset(FStatement);
  const int count = sqlite3_bind_parameter_count(FStatement);
  if (count != static_cast<int>(AValues.size()))
    throw DatabaseError("Değer sayısı tutmuyor: " + std::to_string(AValues.size()) +
                        " değer, " + std::to_string(count) + " alan");
  for (int i = 0; i < count; ++i) Bind(db.get(), FStatement, i + 1, AValues[i]);
  return Fetch(db.get());
}

std::string TSqliteStatement::FirstParameter() const {
  // "?2" leaves the first index without a name, which a plain "?" also has.
  const int count = sqlite3_bind_parameter_count(FStatement);
  for (int index = 1; index <= count; ++index)
    if (const char* name = sqlite3_bind_parameter_name(FStatement, index)) return name;
  return count == 0 ? "" : "?";
}

void TSqliteStatement::BindNamed(sqlite3* ADb, const Params& AParams) {
  for (size_t place = 0; place < FNames.size(); ++place) {
    const std::string& name = FNames[place];
    if (name.empty())
      throw DatabaseError("SQL metninde adsız parametre var; parametreler :ad biçiminde yazılmalı");
    Bind(ADb, FStatement, static_cast<int>(place + 1), ParamValue(AParams, place, name));
  }
}

// Money: a whole amount goes as an integer (exact at any size); any other amount as a REAL.
// A NUMERIC column stores a fractional amount as REAL whatever form it is bound in, and a
// REAL compares numerically in every expression, where a bound text would compare as text
// outside a column comparison. The REAL round trip is exact to the fourth decimal for amounts
// of up to 15 significant digits (below 100 000 000 000 with four decimals).
void TSqliteStatement::Bind(sqlite3* ADb, sqlite3_stmt* AStatement, int AIndex, const Value& AValue) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<int64_t>(&AValue)) {
    rc = sqlite3_bind_int64(AStatement, AIndex, *i);
  } else if (const auto* s = std::get_if<std::string>(&AValue)) {
    // Bound in place, not copied: every run binds, steps and resets (clearing the bindings)
    // within one call, while the caller's value lives.
    rc = sqlite3_bind_text64(AStatement, AIndex, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
  } else if (const auto* m = std::get_if<Money>(&AValue)) {
    rc = m->Units() % 10'000 == 0
             ? sqlite3_bind_int64(AStatement, AIndex, m->Units() / 10'000)
             : sqlite3_bind_double(AStatement, AIndex, static_cast<double>(m->Units()) / 10'000);
  } else if (const auto* d = std::get_if<DateTime>(&AValue)) {
    // ISO text sorts like the moment it stands for, so stored dates compare exactly as text.
    const std::string iso = d->ToIso();
    rc = sqlite3_bind_text64(AStatement, AIndex, iso.data(), iso.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8);
  } else {
    rc = sqlite3_bind_null(AStatement, AIndex);
  }
  CheckSqlite(rc, ADb, "Parametre bağlanamadı");
}

ResultSet TSqliteStatement::Fetch(sqlite3* ADb) {
  // The columns are read after the first step: a statement run again after another connection
  // changed the schema is compiled anew by that step, and "SELECT *" may then name more.
  int rc = sqlite3_step(FStatement);
  CheckSqlite(rc, ADb, "SQL komutu çalıştırılamadı");
  const int columnCount = sqlite3_column_count(FStatement);
  std::vector<std::string> columns;
  for (int i = 0; i < columnCount; ++i) columns.emplace_back(sqlite3_column_name(FStatement, i));
  std::vector<std::vector<Value>> rows;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(FStatement)) {
    std::vector<Value> row;
    row.reserve(columnCount);
    for (int i = 0; i < columnCount; ++i) row.push_back(ReadColumn(FStatement, i));
    rows.push_back(std::move(row));
  }
  CheckSqlite(rc, ADb, "SQL komutu çalıştırılamadı");
  return ResultSet(std::move(columns), std::move(rows));
}

}  // namespace nvq::db
