// The embedded backend: a business or control database is one SQLite file, DIR/NAME.db,
// reached through a server text "sqlite:DIR". Opening never creates a file, and the database
// name, which comes from data, can never lead outside DIR.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"

namespace nvq::db {

// A connection to the file named by ASettings (server "sqlite:DIR", database NAME); a relative
// DIR is taken from ASettings.baseFolder. Login and password are not used. AServerClock answers
// the SQL function GETDATE() and must outlive the connection. Does not connect.
std::unique_ptr<Connection> MakeSqliteConnection(const ConnectionSettings& ASettings,
                                                 const Clock& AServerClock);

// Creates the empty database file ASettings names, with the same name rules, when it is
// missing: the one way a file comes into being, for the operator's tool. Throws DatabaseError.
void CreateSqliteDatabaseFile(const ConnectionSettings& ASettings);

// The file ASettings names: DIR/NAME.db, absolute. Throws DatabaseError for a name that is
// empty or could lead outside DIR, or a relative DIR without a base folder.
std::string SqliteDatabasePath(const ConnectionSettings& ASettings);

// Settings that reach the file AFolder/ADatabase.db through this backend.
ConnectionSettings SqliteSettings(const std::string& AFolder, const std::string& ADatabase);

// True when AServer is a server text of this backend ("sqlite:", letters in any case).
bool IsSqliteServer(const std::string& AServer);

}  // namespace nvq::db
