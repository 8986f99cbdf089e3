// ODBC return code checking and diagnostic records.
#include "db/odbc_check.h"

#include <sqlext.h>

#include <algorithm>
#include <vector>

#include "db/database_error.h"
#include "db/odbc_handle.h"

namespace nvq::db {
namespace {

struct TDiagnostic {
  std::string State;
  SQLINTEGER NativeError = 0;
  std::string Message;
};

std::vector<TDiagnostic> Diagnostics(SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  std::vector<TDiagnostic> records;
  if (AHandle == SQL_NULL_HANDLE) return records;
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
    records.push_back({FromWide(state, 5), nativeError, FromWide(message, shown)});
  }
  return records;
}

std::string Joined(const std::vector<TDiagnostic>& ARecords) {
  std::string text;
  for (const TDiagnostic& record : ARecords) {
    if (!text.empty()) text += "; ";
    text += "[" + record.State + "] " + record.Message;
  }
  return text;
}

// The SQLite driver names itself as the component of its messages (ODBC's "[component]"
// prefix) and gives SQLite's own result code as the native error.
bool FromSqliteDriver(const TDiagnostic& ARecord) { return ARecord.Message.rfind("[SQLite]", 0) == 0; }

// FreeTDS names its own failures of the connection by libTDS numbers, and reports the first
// of them under SQLSTATE 01000 (08S01 only from the next call on): a read or a write that
// failed, the server's end of the connection closed ("Unexpected EOF from the server").
bool FreeTdsLostConnection(const TDiagnostic& ARecord) {
  if (ARecord.Message.rfind("[FreeTDS]", 0) != 0) return false;
  switch (ARecord.NativeError) {
    case 20004:  // read from the server failed
    case 20006:  // write to the server failed
    case 20017:  // unexpected EOF from the server
      return true;
    default:
      return false;
  }
}

// Connection failures (08xxx, and FreeTDS's own), time-outs (HYT00, HYT01), deadlock victims
// (40001) and the SQL Server errors of a lock time-out (1222), a full log or filegroup (9002,
// 1105) and a read-only database (3906) concern the whole database, not the statement; so do
// SQLite's busy, locked, read-only, I/O and full codes.
TFailureScope ScopeOf(const std::vector<TDiagnostic>& ARecords) {
  for (const TDiagnostic& record : ARecords) {
    if (record.State.rfind("08", 0) == 0 || record.State == "HYT00" || record.State == "HYT01" ||
        record.State == "40001" || FreeTdsLostConnection(record))
      return TFailureScope::fsDatabase;
    if (FromSqliteDriver(record)) {
      switch (record.NativeError) {
        case 5:   // SQLITE_BUSY
        case 6:   // SQLITE_LOCKED
        case 8:   // SQLITE_READONLY
        case 10:  // SQLITE_IOERR
        case 13:  // SQLITE_FULL
          return TFailureScope::fsDatabase;
        default:
          continue;
      }
    }
    switch (record.NativeError) {
      case 1222:
      case 9002:
      case 1105:
      case 3906:
        return TFailureScope::fsDatabase;
      default:
        break;
    }
  }
  return TFailureScope::fsStatement;
}

// A key already there: SQL Server's errors 2601 (a unique index) and 2627 (a unique or primary
// key constraint), both under SQLSTATE 23000, which also covers NOT NULL, CHECK and foreign
// keys; the SQLite driver gives SQLite's primary code 19 for every constraint and SQLite's own
// text, which names unique and primary keys alike.
TFailureCause CauseOf(const std::vector<TDiagnostic>& ARecords) {
  for (const TDiagnostic& record : ARecords) {
    if (FromSqliteDriver(record)) {
      if (record.NativeError == 19 &&
          record.Message.find("UNIQUE constraint failed") != std::string::npos)
        return TFailureCause::fcUniqueKey;
      continue;
    }
    if (record.NativeError == 2601 || record.NativeError == 2627) return TFailureCause::fcUniqueKey;
  }
  return TFailureCause::fcOther;
}

}  // namespace

std::string OdbcDiagnostics(SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  return Joined(Diagnostics(AHandleType, AHandle));
}

void CheckOdbc(SQLRETURN ACode, SQLSMALLINT AHandleType, SQLHANDLE AHandle,
               const std::string& AOperation) {
  if (SQL_SUCCEEDED(ACode) || ACode == SQL_NO_DATA) return;
  const std::vector<TDiagnostic> records = Diagnostics(AHandleType, AHandle);
  std::string text = Joined(records);
  if (text.empty()) text = "ODBC dönüş kodu " + std::to_string(ACode);
  throw DatabaseError(AOperation + ": " + text, ScopeOf(records), CauseOf(records));
}

void ThrowOdbc(SQLSMALLINT AHandleType, SQLHANDLE AHandle, const std::string& AOperation) {
  CheckOdbc(SQL_ERROR, AHandleType, AHandle, AOperation);
  throw DatabaseError(AOperation);  // not reached: CheckOdbc throws for SQL_ERROR
}

TOdbcLoginRefusal OdbcLoginRefusal(SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  TOdbcLoginRefusal refusal;
  for (const TDiagnostic& record : Diagnostics(AHandleType, AHandle)) {
    refusal.AccountRefused = refusal.AccountRefused || record.NativeError == 18456;
    refusal.FromFreeTds = refusal.FromFreeTds || record.Message.rfind("[FreeTDS]", 0) == 0;
  }
  return refusal;
}

}  // namespace nvq::db
