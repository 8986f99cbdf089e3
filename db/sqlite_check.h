// The one place where SQLite result codes become exceptions: every call into the SQLite
// C library that can fail goes through CheckSqlite, so its errors read the same everywhere.
#pragma once

#include <string_view>

struct sqlite3;

namespace nvq::db {

// Returns when AResult is SQLITE_OK, SQLITE_ROW or SQLITE_DONE. Otherwise throws
// DatabaseError "<AOperation>: <SQLite's own message>"; the message is taken from ADb when
// it is given (the connection's last error), else from the result code alone. Busy, locked,
// read-only, full, I/O and corruption codes are failures of the whole database. AOperation is
// only read on failure: the calls of every bind and step pass a literal and build no text.
void CheckSqlite(int AResult, sqlite3* ADb, std::string_view AOperation);

}  // namespace nvq::db
