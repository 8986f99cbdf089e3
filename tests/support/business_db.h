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
// What a whole-program run over many purchases starts from: the marks of 2026-12-15 08:00 (no
// daily trigger due), the purchase trigger on ("Sayın {{MusteriAdi}}"), the gateway account
// AUser with the password "gizli".
std::string PurchaseTriggerSetup(const std::string& AUser);
// APurchases new purchases (ids and customers from AFirst on, numbers 0532...) recorded at
// ARecorded, and AWaiting rows waiting in the queue (numbers 0544..., queued at ARecorded), in
// one transaction.
std::string PurchasesAndWaitingRows(int AFirst, int APurchases, int AWaiting, const std::string& ARecorded);
// The text of schema/sqlite/<AName> in the source tree.
std::string SqliteSchema(const std::string& AName);
// The first column of the first row ASql reads from AFolder/ADatabase.db, as text.
std::string SqliteScalar(const std::string& AFolder, const std::string& ADatabase,
                         const std::string& ASql);
// Settings as an administrator writes them for a server: provider "SQL Server", login "sa".
db::ConnectionSettings AccountSettings(const std::string& AServer, const std::string& ADatabase,
                                       const std::string& APassword);

}  // namespace nvq::test
