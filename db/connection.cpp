// Backend selection and the SQL forms shared by all backends.
#include "db/connection.h"

#include "db/odbc_connection.h"
#include "db/sqlite_connection.h"

namespace nvq::db {

std::unique_ptr<Connection> MakeConnection(const ConnectionSettings& settings,
                                           const Clock& serverClock) {
  if (IsSqliteServer(settings.server)) return MakeSqliteConnection(settings, serverClock);
  return MakeOdbcConnection(settings);
}

std::string InsertSql(const std::string& table, const std::vector<std::string>& columns) {
  std::string names, values;
  for (const auto& column : columns) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += column;
    values += ":" + column;
  }
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
}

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
