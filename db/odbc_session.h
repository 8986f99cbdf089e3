// TOdbcSession: one open ODBC connection and the statement handles made on it. Closing it
// frees the statements still alive before it disconnects: not every driver frees them itself
// (SQLite's refuses to disconnect while one is open), and a refused disconnect would keep
// the connection, and its database, open.
#pragma once

#include <memory>
#include <vector>

#include "db/odbc_handle.h"

namespace nvq::db {

class TOdbcSession {
 public:
  // Takes a connected connection handle.
  explicit TOdbcSession(OdbcHandle AConnection) : FConnection(std::move(AConnection)) {}
  // Frees the statements still alive, rolls back what is open (commits the empty transaction
  // manual commit keeps between transactions), then disconnects and frees the connection.
  ~TOdbcSession();
  TOdbcSession(const TOdbcSession&) = delete;
  TOdbcSession& operator=(const TOdbcSession&) = delete;

  SQLHDBC Get() const { return FConnection.Get(); }
  // A new statement handle on this connection; it is freed when its last owner lets go or
  // when the session closes, whichever comes first. Throws DatabaseError.
  std::shared_ptr<OdbcHandle> NewStatement();

  // Auto-commit off is the ODBC form of an open transaction, and SQLEndTran ends it. After
  // the end the session stays in manual commit until a statement runs outside a
  // transaction: FreeTDS begins the next transaction with the end of the last, so a
  // transaction that follows at once costs no request, and one that does not pays the
  // switch back to auto-commit with its first statement. Throws DatabaseError.
  void OpenTransaction();
  void TransactionEnded() { FAutoCommitOwed = true; }
  // Before every statement: switches auto-commit back on when a transaction ended since.
  // Throws DatabaseError of the database's scope when the driver refuses.
  void BeforeStatement();

 private:
  void SetAutoCommit(bool AOn);

  OdbcHandle FConnection;
  bool FAutoCommitOwed = false;
  std::vector<std::weak_ptr<OdbcHandle>> FStatements;
};

}  // namespace nvq::db
