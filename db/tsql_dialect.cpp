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
  std::string CreateUniqueIndexIfMissing(const std::string& AIndex, const std::string& ATable,
                                         const std::string& AColumns) const override {
    return "IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'" + AIndex +
           "' AND object_id = OBJECT_ID(N'" + ATable + "')) CREATE UNIQUE INDEX " + AIndex +
           " ON " + ATable + " (" + AColumns + ")";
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
