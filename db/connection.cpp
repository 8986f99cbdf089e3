// Backend selection and the SQL forms shared by all backends.
#include "db/connection.h"

namespace nvq::db {

std::string UpdateRowSql(const std::string& table, const std::vector<std::string>& columns,
                         const std::string& keyColumn) {
  std::string sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += columns[i] + " = :" + columns[i];
  }
  return sql + " WHERE " + keyColumn + " = :" + keyColumn;
}

}  // namespace nvq::db
