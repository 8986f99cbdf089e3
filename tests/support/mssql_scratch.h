// A real SQL Server for the suites that can use one: NVQ_TEST_MSSQL names a scratch database
// by an ODBC connection string, which the contract suites take as one more backend and the
// SQL Server suite fills and empties. Without it those cases do not exist, and one test says
// how to enable them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace nvq::test {

// The connection string of NVQ_TEST_MSSQL; nullopt when it is not set.
std::optional<std::string> MssqlConnectionString();
// What a skipped test says: how to run the SQL Server cases.
extern const char kMssqlHowTo[];
// Settings that reach the scratch database through the ODBC backend ("odbc:" + the string).
db::ConnectionSettings MssqlSettings();

// Runs every batch of the T-SQL script file at APath (split at its "GO" lines as sqlcmd and
// postilla-admin split them), each on its own. Throws DatabaseError.
void RunMssqlScript(db::Connection& AConnection, const std::string& APath);
// Drops each table of ATables that exists (any order of foreign keys is not needed: the
// tables of the tests have none).
void DropMssqlTables(db::Connection& AConnection, const std::vector<std::string>& ATables);

}  // namespace nvq::test
