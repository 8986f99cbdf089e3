// The program's own mark table tbQZNIsaretler, which existing databases gain by an idempotent
// step at the start of every trigger pass. Reading and writing marks is the triggers' own
// (triggers/trigger_marks.h).
#pragma once

#include "db/connection.h"

namespace nvq {

// Creates tbQZNIsaretler and the tables and columns of content_tables.h when the database
// lacks them. Throws DatabaseError, naming the schema script to run, when the login may not
// create them.
void EnsureProgramTables(db::Connection& AConnection);

}  // namespace nvq
