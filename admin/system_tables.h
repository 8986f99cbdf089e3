// The system's own tables in a business database, and finding which of them a database lacks
// (an error then names them and suggests `postilla-admin init`).
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace nvq::admin {

const std::vector<std::string>& SystemTables();
// The tables of SystemTables that AConnection's database does not have.
std::vector<std::string> MissingTables(db::Connection& AConnection);
// Throws TAdminError "<ADatabase>: <tables> tablosu yok; ... init" when one of ATables is
// missing.
void RequireTables(db::Connection& AConnection, const std::string& ADatabase,
                   const std::vector<std::string>& ATables);
// Gives the database the program's own tables and columns a run would give it (postilla's
// idempotent step). Throws TAdminError suggesting `postilla-admin init` when it cannot.
void RequireProgramTables(db::Connection& AConnection, const std::string& ADatabase);

}  // namespace nvq::admin
