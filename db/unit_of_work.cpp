// Writing units of work: together in one transaction while they succeed, one savepoint each
// when one of them fails.
#include "db/unit_of_work.h"

#include <cstddef>

namespace nvq::db {
namespace {

constexpr const char* kUnitSavepoint = "nvq_unit";
// Rows of one statement text handed to the statement at a time.
constexpr size_t kRowsPerCall = 1000;
// Texts a thread keeps for its next units; past that, it starts again with none.
constexpr size_t kSharedTexts = 64;

bool SameNames(const std::vector<std::string>& ANames, const Params& AParams) {
  if (ANames.size() != AParams.size()) return false;
  for (size_t i = 0; i < ANames.size(); ++i)
    if (ANames[i] != AParams[i].name) return false;
  return true;
}

}  // namespace

void TUnitOfWork::Write(const std::string& ASql, Params AParams) {
  const size_t text = TextIndex(ASql, AParams);
  const std::vector<std::string>& names = FTexts[text]->Names;
  std::vector<Value> values;
  values.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) values.push_back(ParamValue(AParams, i, names[i]));
  FWrites.push_back({text, std::move(values)});
}

size_t TUnitOfWork::TextIndex(const std::string& ASql, const Params& AParams) {
  for (size_t i = FTexts.size(); i-- > 0;)
    if (FTexts[i]->Sql == ASql) return i;
  FTexts.push_back(SharedText(ASql, AParams));
  return FTexts.size() - 1;
}

// A text is shared only with the same parameter names in the same order: a unit's later
// writes of the text take their values in the order of its first write's names.
std::shared_ptr<const TUnitOfWork::TText> TUnitOfWork::SharedText(const std::string& ASql,
                                                                  const Params& AParams) {
  thread_local std::unordered_map<std::string, std::shared_ptr<const TText>> shared;
  const auto found = shared.find(ASql);
  if (found != shared.end() && SameNames(found->second->Names, AParams)) return found->second;
  auto text = std::make_shared<TText>(TText{ASql, {}});
  for (const Param& param : AParams) text->Names.push_back(param.name);
  if (shared.size() >= kSharedTexts) shared.clear();
  shared.insert_or_assign(ASql, text);
  return text;
}

Params TUnitOfWork::ParamsOf(const TWrite& AWrite) const {
  const std::vector<std::string>& names = FTexts[AWrite.Text]->Names;
  Params params;
  params.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) params.push_back({names[i], AWrite.Values[i]});
  return params;
}

std::vector<std::pair<std::string, Params>> TUnitOfWork::Writes() const {
  std::vector<std::pair<std::string, Params>> writes;
  writes.reserve(FWrites.size());
  for (const TWrite& write : FWrites) writes.emplace_back(FTexts[write.Text]->Sql, ParamsOf(write));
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
  std::unordered_map<std::string, std::vector<std::pair<const TUnitOfWork*, size_t>>> writes;
  for (const TUnitOfWork& unit : FPending)
    for (size_t i = 0; i < unit.FWrites.size(); ++i) {
      const std::string& sql = unit.FTexts[unit.FWrites[i].Text]->Sql;
      auto [entry, added] = writes.try_emplace(sql);
      if (added) order.push_back(sql);
      entry->second.emplace_back(&unit, i);
    }
  Transaction transaction(FConnection);
  try {
    for (const std::string& sql : order) {
      const auto& all = writes[sql];
      for (size_t start = 0; start < all.size(); start += kRowsPerCall) {
        std::vector<Params> rows;
        for (size_t i = start; i < all.size() && i < start + kRowsPerCall; ++i)
          rows.push_back(all[i].first->ParamsOf(all[i].first->FWrites[all[i].second]));
        FStatements.Get(sql).ExecuteRows(rows);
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
        FStatements.Get(AUnits[i]->FTexts[write.Text]->Sql).Execute(AUnits[i]->ParamsOf(write));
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
