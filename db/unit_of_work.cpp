// Writing units of work: together in one transaction while they succeed, one savepoint each
// when one of them fails.
#include "db/unit_of_work.h"

#include <cstddef>

namespace nvq::db {
namespace {

constexpr const char* kUnitSavepoint = "nvq_unit";

}  // namespace

void TUnitOfWork::Write(const std::string& ASql, Params AParams) {
  FWrites.push_back({ASql, std::move(AParams)});
}

TUnitWriter::TUnitWriter(Connection& AConnection, TFailureHandler AOnFailure,
                         TUnitBatchLimits ALimits)
    : FConnection(AConnection), FOnFailure(std::move(AOnFailure)), FLimits(ALimits) {}

TUnitWriter::~TUnitWriter() = default;

void TUnitWriter::Add(TUnitOfWork AUnit) {
  if (AUnit.Empty()) return;
  if (FPending.empty()) FFirstPending = std::chrono::steady_clock::now();
  FPending.push_back(std::move(AUnit));
  if (FPending.size() >= FLimits.MaxUnits ||
      std::chrono::steady_clock::now() - FFirstPending >= FLimits.MaxDelay)
    Flush();
}

void TUnitWriter::Flush() {
  if (FPending.empty()) return;
  // A batch is tried once, whatever happens: after a failed commit its outcome may be unknown,
  // and the handled records that the next run looks for decide, not a blind second attempt.
  struct TClearOnExit {
    std::vector<TUnitOfWork>& Pending;
    ~TClearOnExit() { Pending.clear(); }
  } clear{FPending};
  if (!TryWriteTogether()) WriteOneByOne();
}

Statement& TUnitWriter::Prepared(const std::string& ASql) {
  std::unique_ptr<Statement>& statement = FStatements[ASql];
  if (!statement) statement = FConnection.Prepare(ASql);
  return *statement;
}

bool TUnitWriter::TryWriteTogether() {
  // The rows of each statement text go out together, in the order the units gave them.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<Params>> rows;
  for (const TUnitOfWork& unit : FPending)
    for (const TUnitOfWork::TWrite& write : unit.FWrites) {
      auto [entry, added] = rows.try_emplace(write.Sql);
      if (added) order.push_back(write.Sql);
      entry->second.push_back(write.Values);
    }
  Transaction transaction(FConnection);
  try {
    for (const std::string& sql : order) Prepared(sql).ExecuteRows(rows[sql]);
  } catch (const DatabaseError& error) {
    if (error.EndsDatabaseWork()) throw;
    return false;  // rolled back; the units go again one by one
  }
  transaction.Commit();
  FWritten += FPending.size();
  return true;
}

void TUnitWriter::WriteOneByOne() {
  std::vector<const TUnitOfWork*> remaining;
  for (const TUnitOfWork& unit : FPending) remaining.push_back(&unit);
  for (;;) {
    TFailures failed;
    const std::optional<size_t> lost = WriteInSavepoints(remaining, failed);
    if (!lost) {
      FWritten += remaining.size() - failed.size();
      for (const auto& [unit, error] : failed) FOnFailure(*unit, error);
      return;
    }
    // The engine ended the whole transaction at this unit (SQL Server dooms a transaction on
    // some errors): the units before it were undone too and go again without it.
    FOnFailure(*remaining[*lost], failed.back().second);
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*lost));
  }
}

std::optional<size_t> TUnitWriter::WriteInSavepoints(const std::vector<const TUnitOfWork*>& AUnits,
                                                     TFailures& AFailed) {
  Transaction transaction(FConnection);
  for (size_t i = 0; i < AUnits.size(); ++i) {
    FConnection.Savepoint(kUnitSavepoint);
    try {
      for (const TUnitOfWork::TWrite& write : AUnits[i]->FWrites)
        Prepared(write.Sql).Execute(write.Values);
      FConnection.ReleaseSavepoint(kUnitSavepoint);
    } catch (const DatabaseError& error) {
      if (error.EndsDatabaseWork()) throw;
      AFailed.emplace_back(AUnits[i], error);
      try {
        FConnection.RollbackToSavepoint(kUnitSavepoint);
        FConnection.ReleaseSavepoint(kUnitSavepoint);
      } catch (const DatabaseError&) {
        return i;
      }
    }
  }
  transaction.Commit();
  return std::nullopt;
}

}  // namespace nvq::db
