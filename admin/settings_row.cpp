// One statement for each: the ordered read, and the update by key or the insert.
#include "admin/settings_row.h"

namespace nvq::admin {

db::ResultSet FirstSettingsRow(db::Connection& AConnection, const std::string& ATable) {
  return AConnection.Query("SELECT * FROM " + ATable + " ORDER BY id");
}

void WriteSettingsRow(db::Connection& AConnection, const std::string& ATable, db::Params AValues) {
  std::vector<std::string> columns;
  for (const db::Param& value : AValues) columns.push_back(value.name);
  const db::ResultSet first = FirstSettingsRow(AConnection, ATable);
  if (first.Eof()) {
    AConnection.Execute(db::InsertSql(ATable, columns), AValues);
    return;
  }
  AValues.push_back({"id", first.AsInteger("id")});
  AConnection.Execute(db::UpdateRowSql(ATable, columns, "id"), AValues);
}

}  // namespace nvq::admin
