// T-SQL fragments of the dialect.
#include "db/tsql_dialect.h"

#include "db/connection.h"

namespace nvq::db {
namespace {

class TTsqlDialect final : public Dialect {
 public:
  std::string ServerNow() const override { return "GETDATE()"; }
  std::string HourOf(const std::string& AExpr) const override {
    return "DATEPART(hour, " + AExpr + ")";
  }
  std::string MinuteOf(const std::string& AExpr) const override {
    return "DATEPART(minute, " + AExpr + ")";
  }
  std::string DayOf(const std::string& AExpr) const override { return "DAY(" + AExpr + ")"; }
  std::string MonthOf(const std::string& AExpr) const override { return "MONTH(" + AExpr + ")"; }
  std::string YearOf(const std::string& AExpr) const override { return "YEAR(" + AExpr + ")"; }
  std::string DateOnly(const std::string& AExpr) const override {
    return "CONVERT(date, " + AExpr + ")";
  }
  std::string OneChar(const std::string& AExpr) const override {
    return "CONVERT(char(1), " + AExpr + ")";
  }
  std::vector<std::string> TriggerSessionSetup() const override { return {"SET DATEFORMAT dmy"}; }
  std::string SchemaFamily() const override { return "sqlserver"; }
  std::string CreateTableIfMissing(const std::string& ATable,
                                   const std::string& AColumns) const override {
    return "IF OBJECT_ID(N'" + ATable + "', N'U') IS NULL CREATE TABLE " + ATable + " (" +
           AColumns + ")";
  }
  std::string CreateIndexIfMissing(const std::string& AIndex, const std::string& ATable,
                                   const std::string& AColumns, TIndexKind AKind) const override {
    return "IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'" + AIndex +
           "' AND object_id = OBJECT_ID(N'" + ATable + "')) CREATE " +
           (AKind == TIndexKind::ikUnique ? "UNIQUE " : "") + "INDEX " + AIndex + " ON " + ATable +
           " (" + AColumns + ")";
  }
  std::string SetSavepoint(const std::string& AName) const override {
    return "SAVE TRANSACTION " + AName;
  }
  std::string RollbackToSavepoint(const std::string& AName) const override {
    return "ROLLBACK TRANSACTION " + AName;
  }
  // A savepoint of SQL Server ends with its transaction.
  std::string ReleaseSavepoint(const std::string&) const override { return ""; }
  // ASelect starts with "SELECT ".
  std::string FirstRows(const std::string& ASelect, int ARows) const override {
    return "SELECT TOP (" + std::to_string(ARows) + ") " + ASelect.substr(7);
  }
  // Under READ COMMITTED the picked rows are update-locked as they are read, so a second
  // claimant cannot take them between the pick and the change, and passes over them
  // (READPAST) instead of waiting for the first one's transaction. The changed keys go
  // through a table variable rather than straight out of OUTPUT, which SQL Server refuses on
  // a table with triggers.
  std::string ClaimRows(const TClaimSql& AClaim) const override {
    return "DECLARE @claimed TABLE (" + AClaim.Key + " bigint PRIMARY KEY); UPDATE " +
           AClaim.Table + " SET " + AClaim.Set + " OUTPUT inserted." + AClaim.Key +
           " INTO @claimed WHERE " + AClaim.Key + " IN (SELECT TOP (" + std::to_string(AClaim.Rows) +
           ") " + AClaim.Key + " FROM " + AClaim.Table + " WITH (UPDLOCK, READPAST, ROWLOCK) WHERE " +
           AClaim.Where + " ORDER BY " + AClaim.OrderBy + ") AND " + AClaim.Guard + "; SELECT " +
           AClaim.Returned + " FROM " + AClaim.Table + " WHERE " + AClaim.Key + " IN (SELECT " +
           AClaim.Key + " FROM @claimed)";
  }
  bool ReturnsChangedRows() const override { return true; }
};

}  // namespace

const Dialect& TsqlDialect() {
  static const TTsqlDialect dialect;
  return dialect;
}

std::string TsqlInsertWithKeySql(const std::string& ATable,
                                 const std::vector<std::string>& AColumns,
                                 const std::string& AKeyColumn) {
  return InsertSql(ATable, AColumns) + "; SELECT CAST(SCOPE_IDENTITY() AS BIGINT) AS " + AKeyColumn;
}

}  // namespace nvq::db
