// SQLite database files for the suites: made from the schema files of schema/sqlite and
// filled by SQL scripts, directly through SQLite (the backend itself never creates a file).
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace nvq::test {

// Creates the database file at APath when missing and applies the named files of
// schema/sqlite ("control.sql", "system.sql", "erp.sql") in the order given; an empty
// list leaves an empty database. Throws std::runtime_error with SQLite's message.
void CreateDatabase(const std::string& APath, const std::vector<std::string>& ASchemaFiles);
// Runs a script of one or more statements on the existing database file at APath.
// Throws std::runtime_error with SQLite's message.
void RunSql(const std::string& APath, const std::string& AScript);
// The text of schema/sqlite/<AName> in the source tree.
std::string SqliteSchema(const std::string& AName);
// Settings that reach the database AFolder/ADatabase.db through the embedded backend.
db::ConnectionSettings SqliteSettings(const std::string& AFolder, const std::string& ADatabase);
// Settings as an administrator writes them for a server: provider "SQL Server", login "sa".
db::ConnectionSettings AccountSettings(const std::string& AServer, const std::string& ADatabase,
                                       const std::string& APassword);

}  // namespace nvq::test
