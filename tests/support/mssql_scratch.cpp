// The SQL Server scratch database of NVQ_TEST_MSSQL.
#include "tests/support/mssql_scratch.h"

#include <cstdlib>

#include "platform/text.h"
#include "admin/schema_install.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {

// Turns one environment variable into connection settings, and runs scripts and drops tables over
// a connection that the caller passes in. Nothing is cached: each call reads the variable again.
const char kMssqlHowTo[] =
    "SQL Server cases skipped: set NVQ_TEST_MSSQL to the ODBC connection string of a scratch "
    "database to run them (README, \"Tests against SQL Server\")";

std::optional<std::string> MssqlConnectionString() {
  const char* value = std::getenv("NVQ_TEST_MSSQL");
  // A value of blanks alone counts as not set.
  if (!value || Trim(value).empty()) return std::nullopt;
  return Trim(value);
}

db::ConnectionSettings MssqlSettings() {
  db::ConnectionSettings settings;
  settings.provider = "SQL Server";
  // Without the variable the server is just "odbc:", so callers check MssqlConnectionString()
  // first.
  settings.server = "odbc:" + MssqlConnectionString().value_or("");
  return settings;
}

void RunMssqlScript(db::Connection& AConnection, const std::string& APath) {
  if (!FileExists(APath)) throw db::DatabaseError("no script " + APath);
  for (const std::string& batch : admin::ScriptStatements(ReadFile(APath), "sqlserver"))
    AConnection.Execute(batch);
}

void DropMssqlTables(db::Connection& AConnection, const std::vector<std::string>& ATables) {
  // The name is pasted into a string literal and an identifier, so it must be plain, without
  // quotes or schema. N'U' matches user tables only.
  for (const std::string& table : ATables)
    AConnection.Execute("IF OBJECT_ID(N'dbo." + table + "', N'U') IS NOT NULL DROP TABLE dbo." + table);
}

}  // namespace nvq::test
