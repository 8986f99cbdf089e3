// The database backends that can run here, for suites that hold every backend to the same
// contract: the embedded SQLite backend, and the ODBC backend through the SQLite ODBC driver.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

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
};

TBackend NativeSqliteBackend();
TBackend SqliteThroughOdbcBackend();

// Names a parameterised test case after its backend.
struct TBackendName {
  template <typename TInfo>
  std::string operator()(const TInfo& AInfo) const {
    return AInfo.param.name;
  }
};

}  // namespace nvq::test
