// Writing units of work: together in one transaction while they succeed, one savepoint each
// when one of them fails.
#include "db/unit_of_work.h"

#include <algorithm>
#include <cstddef>

namespace nvq::db {
namespace {

constexpr const char* kUnitSavepoint = "nvq_unit";
// Rows of one statement text handed to the statement at a time.
constexpr size_t kRowsPerCall = 1000;
// Texts a thread keeps for its next units; past that, it starts again with none.
constexpr size_t kSharedTexts = 64;

// Rows lent to a statement's call by the writes they belong to, moved back however the call
// ends, so that a batch that fails can still go unit by unit: nothing is copied.
struct TLentRows {
  std::vector<Params> Rows;
  const std::vector<Params*>& Owners;
  size_t From;
  TLentRows(const std::vector<Params*>& AOwners, size_t AFrom, size_t ATo)
      : Owners(AOwners), From(AFrom) {
    Rows.reserve(ATo - AFrom);
    for (size_t i = AFrom; i < ATo; ++i) Rows.push_back(std::move(*AOwners[i]));
  }
  ~TLentRows() {
    for (size_t i = 0; i < Rows.size(); ++i) *Owners[From + i] = std::move(Rows[i]);
  }
  TLentRows(const TLentRows&) = delete;
  TLentRows& operator=(const TLentRows&) = delete;
};

}  // namespace

void TUnitOfWork::Write(const std::string& ASql, Params AParams) {
  FWrites.push_back({SharedText(ASql), std::move(AParams)});
}

std::shared_ptr<const std::string> TUnitOfWork::SharedText(const std::string& ASql) {
  thread_local std::unordered_map<std::string, std::shared_ptr<const std::string>> shared;
  if (const auto found = shared.find(ASql); found != shared.end()) return found->second;
  auto text = std::make_shared<const std::string>(ASql);
  if (shared.size() >= kSharedTexts) shared.clear();
  shared.emplace(ASql, text);
  return text;
}

std::vector<std::pair<std::string, Params>> TUnitOfWork::Writes() const {
  std::vector<std::pair<std::string, Params>> writes;
  writes.reserve(FWrites.size());
  for (const TWrite& write : FWrites) writes.emplace_back(*write.Sql, write.Values);
  return writes;
}

TUnitWriter::TUnitWriter(Connection& AConnection, TFailureHandler AOnFailure,
                         TUnitBatchLimits ALimits)
    : FConnection(AConnection),
      FOnFailure(std::move(AOnFailure)),
      FLimits(ALimits),
      FStatements(AConnection) {}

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

bool TUnitWriter::TryWriteTogether() {
  // The rows of each statement text go out together, in the order the units gave them, a
  // slice at a time so that a large unit is never held twice in memory.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<Params*>> writes;
  for (TUnitOfWork& unit : FPending)
    for (TUnitOfWork::TWrite& write : unit.FWrites) {
      auto [entry, added] = writes.try_emplace(*write.Sql);
      if (added) order.push_back(*write.Sql);
      entry->second.push_back(&write.Values);
    }
  Transaction transaction(FConnection);
  try {
    for (const std::string& sql : order) {
      const std::vector<Params*>& all = writes[sql];
      for (size_t start = 0; start < all.size(); start += kRowsPerCall) {
        const TLentRows lent(all, start, std::min(all.size(), start + kRowsPerCall));
        FStatements.Get(sql).ExecuteRows(lent.Rows);
      }
    }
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
      for (const auto& [unit, error] : failed) NotWritten(*unit, error);
      return;
    }
    // The engine ended the whole transaction at this unit (SQL Server dooms a transaction on
    // some errors): the units before it were undone too and go again without it.
    NotWritten(*remaining[*lost], failed.back().second);
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*lost));
  }
}

void TUnitWriter::NotWritten(const TUnitOfWork& AUnit, const DatabaseError& AError) {
  if (AError.IsUniqueKeyViolation())
    ++FAlreadyDone;
  else
    FOnFailure(AUnit, AError);
}

std::optional<size_t> TUnitWriter::WriteInSavepoints(const std::vector<const TUnitOfWork*>& AUnits,
                                                     TFailures& AFailed) {
  Transaction transaction(FConnection);
  for (size_t i = 0; i < AUnits.size(); ++i) {
    FConnection.Savepoint(kUnitSavepoint);
    try {
      for (const TUnitOfWork::TWrite& write : AUnits[i]->FWrites)
        FStatements.Get(*write.Sql).Execute(write.Values);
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

TStreamedUnit::TStreamedUnit(Connection& AConnection)
    : FConnection(AConnection), FStatements(AConnection) {}

TStreamedUnit::~TStreamedUnit() = default;  // an open transaction rolls back with FTransaction

void TStreamedUnit::Write(const std::string& ASql, Params AParams) {
  if (FFailed) throw DatabaseError("Yarıda kalmış bir iş birimine yazılamaz");
  auto [entry, added] = FPending.try_emplace(ASql);
  if (added) FOrder.push_back(ASql);
  entry->second.push_back(std::move(AParams));
  if (++FPendingRows >= kRowsPerCall) WritePending();
}

void TStreamedUnit::WritePending() {
  if (!FTransaction) FTransaction.emplace(FConnection);
  try {
    for (const std::string& sql : FOrder) {
      std::vector<Params>& rows = FPending[sql];
      if (!rows.empty()) FStatements.Get(sql).ExecuteRows(rows);
      rows.clear();
    }
    FPendingRows = 0;
  } catch (...) {
    FFailed = true;
    FTransaction.reset();  // rolls the whole unit back
    throw;
  }
}

void TStreamedUnit::Commit() {
  if (FFailed) throw DatabaseError("Yarıda kalmış bir iş birimi onaylanamaz");
  if (!FTransaction && FPendingRows == 0) return;  // nothing was written
  WritePending();
  Transaction& transaction = *FTransaction;
  transaction.Commit();
  FTransaction.reset();
}

}  // namespace nvq::db
