// SQLite fragments of the dialect.
#include "db/sqlite_dialect.h"

#include <utility>

namespace nvq::db {
namespace {

// strftime returns zero-padded text, and the cast turns it into a number: '09' becomes 9, so it
// compares and sorts as an integer. AExpr is pasted in as SQL, not quoted as a value; a NULL or
// unreadable date gives NULL.
std::string PartOf(const char* format, const std::string& AExpr) {
  return std::string("CAST(strftime('") + format + "', " + AExpr + ") AS INTEGER)";
}

// Serves both SQLite dialects, which differ only in the two values given to the constructor.
class TSqliteDialect final : public Dialect {
 public:
  TSqliteDialect(std::string AServerNow, bool AReturnsChangedRows)
      : FServerNow(std::move(AServerNow)), FReturnsChangedRows(AReturnsChangedRows) {}
  std::string ServerNow() const override { return FServerNow; }
  std::string HourOf(const std::string& AExpr) const override { return PartOf("%H", AExpr); }
  std::string MinuteOf(const std::string& AExpr) const override { return PartOf("%M", AExpr); }
  std::string DayOf(const std::string& AExpr) const override { return PartOf("%d", AExpr); }
  std::string MonthOf(const std::string& AExpr) const override { return PartOf("%m", AExpr); }
  std::string YearOf(const std::string& AExpr) const override { return PartOf("%Y", AExpr); }
  std::string DateOnly(const std::string& AExpr) const override { return "date(" + AExpr + ")"; }
  std::string OneChar(const std::string& AExpr) const override {
    return "substr(CAST(" + AExpr + " AS TEXT), 1, 1)";
  }
  // SQLite reads no date texts in a regional order, so a session needs no set-up.
  std::vector<std::string> TriggerSessionSetup() const override { return {}; }
  std::string SchemaFamily() const override { return "sqlite"; }
  std::string CreateTableIfMissing(const std::string& ATable,
                                   const std::string& AColumns) const override {
    return "CREATE TABLE IF NOT EXISTS " + ATable + " (" + AColumns + ")";
  }
  std::string CreateIndexIfMissing(const std::string& AIndex, const std::string& ATable,
                                   const std::string& AColumns, TIndexKind AKind) const override {
    return std::string("CREATE ") + (AKind == TIndexKind::ikUnique ? "UNIQUE " : "") +
           "INDEX IF NOT EXISTS " + AIndex + " ON " + ATable + " (" + AColumns + ")";
  }
  std::string SetSavepoint(const std::string& AName) const override { return "SAVEPOINT " + AName; }
  // SQLite keeps the savepoint open after rolling back to it, so TUnitWriter releases it as a
  // separate step before the next unit sets the same name.
  std::string RollbackToSavepoint(const std::string& AName) const override {
    return "ROLLBACK TO SAVEPOINT " + AName;
  }
  std::string ReleaseSavepoint(const std::string& AName) const override {
    return "RELEASE SAVEPOINT " + AName;
  }
  // LIMIT goes at the very end, so ASelect must carry no LIMIT or closing semicolon of its own. A
  // negative ARows would mean no limit in SQLite.
  std::string FirstRows(const std::string& ASelect, int ARows) const override {
    return ASelect + " LIMIT " + std::to_string(ARows);
  }
  // A claim runs under the write lock its transaction took at the start, so picking and
  // changing the rows cannot interleave with another writer.
  std::string ClaimRows(const TClaimSql& AClaim) const override {
    // The inner select picks at most Rows keys in OrderBy order, and the update then touches just
    // those. Guard is joined without brackets, so one holding a top-level OR must bring its own,
    // or it would reach rows outside the picked keys. RETURNING gives the values after the change,
    // in no promised order.
    return "UPDATE " + AClaim.Table + " SET " + AClaim.Set + " WHERE " + AClaim.Key + " IN (" +
           FirstRows("SELECT " + AClaim.Key + " FROM " + AClaim.Table + " WHERE " + AClaim.Where +
                         " ORDER BY " + AClaim.OrderBy,
                     AClaim.Rows) +
           ") AND " + AClaim.Guard + " RETURNING " + AClaim.Returned;
  }
  bool ReturnsChangedRows() const override { return FReturnsChangedRows; }

 private:
  std::string FServerNow;
  bool FReturnsChangedRows;
};

}  // namespace

const Dialect& SqliteDialect() {
  static const TSqliteDialect dialect("GETDATE()", true);
  return dialect;
}

const Dialect& SqliteOdbcDialect() {
  // %f writes seconds with three decimals, as in '2024-03-05 14:07:09.250', so these texts sort in
  // time order.
  static const TSqliteDialect dialect("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')", false);
  return dialect;
}

}  // namespace nvq::db
