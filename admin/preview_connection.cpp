// Savepoints in place of the run's transactions.
#include "admin/preview_connection.h"

namespace nvq::admin {
namespace {

constexpr const char* kRunSavepoint = "nvq_onizleme";

}  // namespace

TPreviewConnection::TPreviewConnection(std::unique_ptr<db::Connection> AInner)
    : FInner(std::move(AInner)) {
  FInner->BeginTransaction();
}

TPreviewConnection::~TPreviewConnection() { FInner->Rollback(); }

// Once the preview's transaction is gone (an engine may end it on a full disk or a doomed
// transaction), a further statement would be committed on its own: nothing more may run.
db::Connection& TPreviewConnection::Inner() {
  if (FBroken || !FInner->InTransaction())
    throw db::DatabaseError("Önizleme işlemi sona erdi; önizleme durduruldu, hiçbir şey yazılmadı",
                            db::TFailureScope::fsDatabase);
  return *FInner;
}

int64_t TPreviewConnection::Execute(const std::string& ASql, const db::Params& AParams) {
  return Inner().Execute(ASql, AParams);
}

db::ResultSet TPreviewConnection::Query(const std::string& ASql, const db::Params& AParams) {
  return Inner().Query(ASql, AParams);
}

db::ResultSet TPreviewConnection::QueryVerbatim(const std::string& ASql) {
  return Inner().QueryVerbatim(ASql);
}

std::unique_ptr<db::Statement> TPreviewConnection::Prepare(const std::string& ASql) {
  return Inner().Prepare(ASql);
}

std::unique_ptr<db::InsertStatement> TPreviewConnection::PrepareInsert(
    const std::string& ATable, const std::vector<std::string>& AColumns,
    const std::string& AKeyColumn) {
  return Inner().PrepareInsert(ATable, AColumns, AKeyColumn);
}

void TPreviewConnection::BeginTransaction() {
  if (FRunTransaction) throw db::DatabaseError("Açık bir işlem varken yeni işlem başlatılamaz");
  Inner().Savepoint(kRunSavepoint);
  FRunTransaction = true;
}

void TPreviewConnection::Commit() {
  FRunTransaction = false;
  Inner().ReleaseSavepoint(kRunSavepoint);
}

void TPreviewConnection::Rollback() noexcept {
  if (!FRunTransaction) return;
  FRunTransaction = false;
  try {
    FInner->RollbackToSavepoint(kRunSavepoint);
    FInner->ReleaseSavepoint(kRunSavepoint);
  } catch (const db::DatabaseError&) {
    // Whatever the run did since the savepoint stays in the preview's transaction, which is
    // rolled back at its end; the run may not go on in it.
    FBroken = true;
  }
}

}  // namespace nvq::admin
