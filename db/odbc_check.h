// The one place where ODBC return codes become exceptions: every ODBC call that can fail
// goes through CheckOdbc, so its errors carry the driver's own diagnostics the same way.
#pragma once

#include <sql.h>

#include <string>

namespace nvq::db {

// Returns when ACode is SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_NO_DATA. Otherwise throws
// DatabaseError "<AOperation>: [SQLSTATE] message; ..." with the diagnostic records of
// AHandle (of type AHandleType), or the bare return code when there are none. Connection
// losses, time-outs, deadlocks and lock time-outs are failures of the whole database.
void CheckOdbc(SQLRETURN ACode, SQLSMALLINT AHandleType, SQLHANDLE AHandle,
               const std::string& AOperation);

// Throws the DatabaseError CheckOdbc throws for a failure: for a call that reported its
// failure otherwise (a row of a parameter array marked as failed in a call that succeeded
// "with information").
[[noreturn]] void ThrowOdbc(SQLSMALLINT AHandleType, SQLHANDLE AHandle,
                            const std::string& AOperation);

// The diagnostic records of AHandle as one text ("[SQLSTATE] message; ...").
std::string OdbcDiagnostics(SQLSMALLINT AHandleType, SQLHANDLE AHandle);

// What a refused login says of itself: whether the server refused the account (SQL Server
// error 18456, whatever the server's language) and whether FreeTDS reported it.
struct TOdbcLoginRefusal {
  bool AccountRefused = false;
  bool FromFreeTds = false;
};
TOdbcLoginRefusal OdbcLoginRefusal(SQLSMALLINT AHandleType, SQLHANDLE AHandle);

}  // namespace nvq::db
