// Statement handles tied to the connection that made them, and the switch between auto-commit
// and manual commit.
#include "db/odbc_session.h"

#include <algorithm>

#include "db/database_error.h"
#include "db/odbc_check.h"

namespace nvq::db {

TOdbcSession::~TOdbcSession() {
  for (const auto& statement : FStatements)
    if (const auto live = statement.lock()) live->Free();
  // A driver refuses to disconnect while a transaction is open, the empty one that manual
  // commit keeps between transactions included; in auto-commit this does nothing. Work left
  // open is rolled back; the empty transaction is committed, so that a run where nothing
  // failed sends no rollback.
  SQLEndTran(SQL_HANDLE_DBC, FConnection.Get(), FAutoCommitOwed ? SQL_COMMIT : SQL_ROLLBACK);
}

std::shared_ptr<OdbcHandle> TOdbcSession::NewStatement() {
  std::erase_if(FStatements, [](const auto& statement) { return statement.expired(); });
  auto statement = std::make_shared<OdbcHandle>(SQL_HANDLE_STMT, FConnection.Get());
  FStatements.push_back(statement);
  return statement;
}

void TOdbcSession::OpenTransaction() {
  if (FAutoCommitOwed) {
    FAutoCommitOwed = false;  // still in manual commit since the last transaction ended
    return;
  }
  SetAutoCommit(false);
}

void TOdbcSession::BeforeStatement() {
  if (!FAutoCommitOwed) return;
  try {
    SetAutoCommit(true);
  } catch (const DatabaseError& error) {
    // Statements must not run in a transaction nobody ends.
    throw DatabaseError(error.what(), TFailureScope::fsDatabase);
  }
  FAutoCommitOwed = false;
}

void TOdbcSession::SetAutoCommit(bool AOn) {
  CheckOdbc(SQLSetConnectAttrW(FConnection.Get(), SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                                   AOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                               SQL_IS_UINTEGER),
            SQL_HANDLE_DBC, FConnection.Get(), "Otomatik onay ayarlanamadı");
}

}  // namespace nvq::db
