// ODBC return code checking and diagnostic records.
#include "db/odbc_check.h"

#include <sqlext.h>

#include <algorithm>

#include "db/database_error.h"
#include "db/odbc_handle.h"

namespace nvq::db {

std::string OdbcDiagnostics(SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  std::string text;
  if (AHandle == SQL_NULL_HANDLE) return text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    SQLWCHAR message[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(AHandleType, AHandle, record, state, &nativeError, message,
                                        sizeof message / sizeof *message, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    const size_t shown = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)),
                                          sizeof message / sizeof *message - 1);
    if (!text.empty()) text += "; ";
    text += "[" + FromWide(state, 5) + "] " + FromWide(message, shown);
  }
  return text;
}

void CheckOdbc(SQLRETURN ACode, SQLSMALLINT AHandleType, SQLHANDLE AHandle,
               const std::string& AOperation) {
  if (SQL_SUCCEEDED(ACode) || ACode == SQL_NO_DATA) return;
  std::string diagnostics = OdbcDiagnostics(AHandleType, AHandle);
  if (diagnostics.empty()) diagnostics = "ODBC dönüş kodu " + std::to_string(ACode);
  throw DatabaseError(AOperation + ": " + diagnostics);
}

}  // namespace nvq::db
