// Dialect: the few SQL fragments that differ between database engines. Callers build SQL
// from fixed text, table and column names and these fragments; they never ask which
// backend they run on.
#pragma once

#include <string>
#include <vector>

namespace nvq::db {

// The parts of a claim: a statement that takes rows of a table into one runner's hands by
// changing their state, so that no other runner takes them too.
struct TClaimSql {
  std::string Table;
  std::string Key;       // the table's integer key column
  std::string Set;       // what the claim writes: "durum = :durum, aciklama = :aciklama"
  std::string Where;     // which rows may be claimed, named parameters allowed
  std::string Guard;     // the state a claimed row must still be in ("durum = 0"), no parameters
  std::string OrderBy;   // which of them come first: "kayit_tarihi, id"
  int Rows = 0;          // at most this many
  std::string Returned;  // the columns returned of each claimed row: "id, gsm, mesaj"
};

class Dialect {
 public:
  virtual ~Dialect() = default;
  // Expression for the server's current date and time ("GETDATE()").
  virtual std::string ServerNow() const = 0;
  // Integer parts of a date-time expression.
  virtual std::string HourOf(const std::string& expr) const = 0;
  virtual std::string MinuteOf(const std::string& expr) const = 0;
  virtual std::string DayOf(const std::string& expr) const = 0;
  virtual std::string MonthOf(const std::string& expr) const = 0;
  virtual std::string YearOf(const std::string& expr) const = 0;
  // The date part of a date-time expression, comparable with another DateOnly().
  virtual std::string DateOnly(const std::string& expr) const = 0;
  // An expression converted to a one-character text.
  virtual std::string OneChar(const std::string& expr) const = 0;
  // Statements the trigger run sends right after connecting a business database
  // ("SET DATEFORMAT dmy" on SQL Server); may be empty.
  virtual std::vector<std::string> TriggerSessionSetup() const = 0;
  // The folder of schema/ whose scripts create the system's tables on this engine
  // ("sqlite", "sqlserver").
  virtual std::string SchemaFamily() const = 0;
  // A statement that creates ATable with AColumns (portable column types such as
  // "varchar(50)", "datetime") unless the table exists; harmless to run again.
  virtual std::string CreateTableIfMissing(const std::string& ATable,
                                           const std::string& AColumns) const = 0;
  // A statement that creates the index AIndex of ATable over AColumns ("a, b") unless an index
  // of that name exists on the table; harmless to run again. A unique index fails when the
  // table holds rows whose key is not unique.
  enum class TIndexKind { ikPlain, ikUnique };
  virtual std::string CreateIndexIfMissing(const std::string& AIndex, const std::string& ATable,
                                           const std::string& AColumns, TIndexKind AKind) const = 0;
  // Savepoint statements for a plain identifier; ReleaseSavepoint may be empty where the
  // engine has no such statement.
  virtual std::string SetSavepoint(const std::string& AName) const = 0;
  virtual std::string RollbackToSavepoint(const std::string& AName) const = 0;
  virtual std::string ReleaseSavepoint(const std::string& AName) const = 0;
  // ASelect ("SELECT ... [ORDER BY ...]") limited to its first ARows rows.
  virtual std::string FirstRows(const std::string& ASelect, int ARows) const = 0;
  // One statement, run with Query inside a transaction, that claims the first AClaim.Rows
  // rows Where picks in OrderBy order: it writes Set on each row that still meets Guard and
  // returns the Returned columns of exactly the rows it changed (in no set order). Of runners
  // that claim at once each row goes to one; rows another transaction holds are passed over
  // where the engine can, not waited for. Usable only where ReturnsChangedRows.
  virtual std::string ClaimRows(const TClaimSql& AClaim) const = 0;
  // Whether the engine, as reached, hands back the rows a changing statement returns. SQLite's
  // ODBC driver runs an UPDATE ... RETURNING but returns no rows: there a caller reads the rows
  // first and claims each with an update of its own whose changed-row count it checks.
  virtual bool ReturnsChangedRows() const = 0;
};

}  // namespace nvq::db
