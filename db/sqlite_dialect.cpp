// SQLite fragments of the dialect.
#include "db/sqlite_dialect.h"

namespace nvq::db {
namespace {

std::string PartOf(const char* format, const std::string& AExpr) {
  return std::string("CAST(strftime('") + format + "', " + AExpr + ") AS INTEGER)";
}

class TSqliteDialect final : public Dialect {
 public:
  std::string ServerNow() const override { return "GETDATE()"; }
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
};

}  // namespace

const Dialect& SqliteDialect() {
  static const TSqliteDialect dialect;
  return dialect;
}

}  // namespace nvq::db
