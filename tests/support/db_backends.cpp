// Connections to a test database file through each backend.
#include "tests/support/db_backends.h"

#include "db/sqlite_connection.h"
#include "tests/support/business_db.h"
#include "tests/support/mssql_scratch.h"

namespace nvq::test {
namespace {

const FixedClock kNoClock(DateTime::FromParts(1899, 12, 30));

}  // namespace

TBackend NativeSqliteBackend() {
  return {"Sqlite", [](const std::string& AFolder, const std::string& AName,
                       const Clock& AServerClock) {
            return db::MakeConnection(db::SqliteSettings(AFolder, AName), AServerClock);
          }};
}

// The ODBC backend's own code, through the driver manager and the SQLite ODBC driver.
TBackend SqliteThroughOdbcBackend() {
  return {"SqliteThroughOdbc",
          [](const std::string& AFolder, const std::string& AName, const Clock&) {
            db::ConnectionSettings settings;
            // The driver waits for a lock as long as the embedded backend does.
            settings.server =
                "odbc:Driver=SQLite3;Timeout=5000;Database=" + AFolder + "/" + AName + ".db";
            return db::MakeConnection(settings, kNoClock);
          },
          false};
}

TBackend SqlServerBackend() {
  return {"SqlServer",
          [](const std::string&, const std::string&, const Clock&) {
            return db::MakeConnection(MssqlSettings(), kNoClock);
          },
          false, true};
}

std::vector<TBackend> ContractBackends() {
  std::vector<TBackend> backends = {NativeSqliteBackend(), SqliteThroughOdbcBackend()};
  if (MssqlConnectionString()) backends.push_back(SqlServerBackend());
  return backends;
}

}  // namespace nvq::test
