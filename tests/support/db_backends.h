// The database backends that can run here, for suites that hold every backend to the same
// contract: the embedded SQLite backend, the ODBC backend through the SQLite ODBC driver, and
// a real SQL Server when NVQ_TEST_MSSQL names a scratch database.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/connection.h"

namespace nvq::test {

struct TBackend {
  friend void PrintTo(const TBackend& ABackend, std::ostream* AOut) { *AOut << ABackend.name; }

  std::string name;
  // Makes a (not yet connected) connection to the existing database AFolder/AName.db.
  std::function<std::unique_ptr<db::Connection>(const std::string& AFolder,
                                                const std::string& AName,
                                                const Clock& AServerClock)>
      make;
  // GETDATE() answers from the clock the test injects (the embedded backend registers it).
  bool injectedServerClock = true;
  // A shared SQL Server scratch database rather than a file of the test's own: the suite
  // creates its tables in T-SQL and drops them when done.
  bool sqlServer = false;
};

TBackend NativeSqliteBackend();
TBackend SqliteThroughOdbcBackend();
// The scratch database of NVQ_TEST_MSSQL through the ODBC backend; folder and name are not used.
TBackend SqlServerBackend();
// Every backend a contract suite runs over: both SQLite ones, and SQL Server when
// NVQ_TEST_MSSQL is set.
std::vector<TBackend> ContractBackends();

// Names a parameterised test case after its backend.
struct TBackendName {
  template <typename TInfo>
  std::string operator()(const TInfo& AInfo) const {
    return AInfo.param.name;
  }
};

}  // namespace nvq::test
