// The lease checks of a leased connection; the rest is the inner connection's.
#include "dispatcher/leased_connection.h"

namespace nvq {

// Puts the lease checks around an inner connection. Reads and the preparing of statements pass
// straight through, BeginTransaction and an Execute outside a transaction look at the lease's
// flag, and Commit has the lease confirmed in the database.
TLeasedConnection::TLeasedConnection(db::Connection& AInner, TDatabaseLease& ALease)
    : FInner(AInner), FLease(ALease) {}

int64_t TLeasedConnection::Execute(const std::string& ASql, const db::Params& AParams) {
  // Inside a transaction a lost lease passes here, because Commit still has to confirm it before
  // the work is kept.
  if (!FInner.InTransaction() && FLease.Lost()) throw FLease.LostError();
  return FInner.Execute(ASql, AParams);
}

db::ResultSet TLeasedConnection::Query(const std::string& ASql, const db::Params& AParams) {
  return FInner.Query(ASql, AParams);
}

db::ResultSet TLeasedConnection::QueryVerbatim(const std::string& ASql) {
  return FInner.QueryVerbatim(ASql);
}

std::unique_ptr<db::Statement> TLeasedConnection::Prepare(const std::string& ASql) {
  return FInner.Prepare(ASql);
}

std::unique_ptr<db::InsertStatement> TLeasedConnection::PrepareInsert(
    const std::string& ATable, const std::vector<std::string>& AColumns,
    const std::string& AKeyColumn) {
  return FInner.PrepareInsert(ATable, AColumns, AKeyColumn);
}

void TLeasedConnection::BeginTransaction() {
  if (FLease.Lost()) throw FLease.LostError();
  FInner.BeginTransaction();
}

// A failed commit leaves nothing of the work, as the interface promises.
void TLeasedConnection::Commit() {
  bool held = false;
  try {
    held = FLease.Confirm(FInner);
  } catch (...) {
    // Rolled back before the error travels on, so the unconfirmed work does not stay open on the
    // inner connection.
    FInner.Rollback();
    throw;
  }
  if (!held) {
    FInner.Rollback();
    throw FLease.LostError();
  }
  FInner.Commit();
}

}  // namespace nvq
