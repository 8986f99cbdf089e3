// Units of work: writes that belong together (a queued message and its handled record, a
// day's greetings and their mark) and commit whole or not at all. TUnitWriter puts many units
// into one transaction so that a commit's cost is shared, and still rolls back a failing
// unit alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "db/statement_cache.h"

namespace nvq::db {

// Where the writes of a unit go: held to be written later with other units (TUnitOfWork), or
// written at once inside the unit's own transaction (TStreamedUnit).
class TUnitWrites {
 public:
  virtual ~TUnitWrites() = default;
  // Adds one write: ASql with named parameters (":name"), run with AParams. Writes of one
  // unit run in the order added among writes of the same text.
  virtual void Write(const std::string& ASql, Params AParams) = 0;
};

class TUnitOfWork final : public TUnitWrites {
 public:
  // ALabel names the unit in an error text ("alışveriş 1234"); AKey is the caller's own,
  // handed back with a failed unit.
  explicit TUnitOfWork(std::string ALabel = "", int64_t AKey = 0)
      : FLabel(std::move(ALabel)), FKey(AKey) {}

  void Write(const std::string& ASql, Params AParams) override;

  const std::string& Label() const { return FLabel; }
  int64_t Key() const { return FKey; }
  bool Empty() const { return FWrites.empty(); }
  // The writes in the order added: each statement text with its named values.
  std::vector<std::pair<std::string, Params>> Writes() const;

 private:
  friend class TUnitWriter;
  // A unit is small (a queued message and its handled record; larger work goes through
  // TStreamedUnit): each write keeps its parameters as the caller gave them. Units made one
  // after another write the same few texts, and share them (SharedText).
  struct TWrite {
    std::shared_ptr<const std::string> Sql;
    Params Values;
  };
  static std::shared_ptr<const std::string> SharedText(const std::string& ASql);

  std::string FLabel;
  int64_t FKey;
  std::vector<TWrite> FWrites;
};

// When a pending batch is written: whichever limit is reached first.
struct TUnitBatchLimits {
  size_t MaxUnits = 1000;
  std::chrono::milliseconds MaxDelay{1000};
};

class TUnitWriter {
 public:
  // Called for a unit that could not be written because of its own values or statements
  // (it is rolled back alone; the others go on), after the others were committed. A unit
  // refused because one of its rows has a unique key that is already there (its handled record
  // exists: another runner did the work first) is not a failure: it is rolled back alone and
  // counted by AlreadyDone, without a call.
  using TFailureHandler = std::function<void(const TUnitOfWork&, const DatabaseError&)>;

  // Writes on AConnection, which must have no transaction open while the writer writes.
  TUnitWriter(Connection& AConnection, TFailureHandler AOnFailure, TUnitBatchLimits ALimits = {});
  ~TUnitWriter();
  TUnitWriter(const TUnitWriter&) = delete;
  TUnitWriter& operator=(const TUnitWriter&) = delete;

  // Takes a unit; writes the pending batch when it is full or old enough. Units not yet
  // written when the writer is destroyed are dropped, never half written: call Flush.
  void Add(TUnitOfWork AUnit);
  // Writes every pending unit: all in one transaction when they all succeed; else each in a
  // savepoint of its own, so only the failing ones are rolled back (and handed to the failure
  // handler). Throws DatabaseError, with none of the pending units written, when the failure
  // concerns the database as a whole (locked, read-only, full, connection lost) or the commit
  // fails.
  void Flush();
  // Units committed so far.
  size_t Written() const { return FWritten; }
  // Units rolled back so far because their work was already recorded.
  size_t AlreadyDone() const { return FAlreadyDone; }

 private:
  using TFailures = std::vector<std::pair<const TUnitOfWork*, DatabaseError>>;
  bool TryWriteTogether();
  void WriteOneByOne();
  // Hands a unit that was not written to the failure handler, unless it was already done.
  void NotWritten(const TUnitOfWork& AUnit, const DatabaseError& AError);
  // Writes AUnits in one transaction, each in a savepoint; failed units go to AFailed. Returns
  // the index of a unit whose failure ended the transaction itself (nothing was committed).
  std::optional<size_t> WriteInSavepoints(const std::vector<const TUnitOfWork*>& AUnits,
                                          TFailures& AFailed);

  Connection& FConnection;
  TFailureHandler FOnFailure;
  TUnitBatchLimits FLimits;
  std::vector<TUnitOfWork> FPending;
  std::chrono::steady_clock::time_point FFirstPending;
  TStatementCache FStatements;
  size_t FWritten = 0;
  size_t FAlreadyDone = 0;
};

// A unit too large to hold in memory (a day's greetings, a stored query's result): its writes
// go to the database as they come, a slice of rows at a time, inside one transaction begun at
// the first slice, and stay only when Commit is reached; a unit destroyed before is rolled
// back whole. It holds the database's write lock from its first slice to its end.
class TStreamedUnit final : public TUnitWrites {
 public:
  explicit TStreamedUnit(Connection& AConnection);
  ~TStreamedUnit() override;
  TStreamedUnit(const TStreamedUnit&) = delete;
  TStreamedUnit& operator=(const TStreamedUnit&) = delete;

  // Throws DatabaseError when a slice fails; the unit is then rolled back whole.
  void Write(const std::string& ASql, Params AParams) override;
  // Writes what is pending and commits. Throws DatabaseError with nothing of the unit written.
  void Commit();

 private:
  void WritePending();

  Connection& FConnection;
  std::optional<Transaction> FTransaction;
  std::vector<std::string> FOrder;
  std::unordered_map<std::string, std::vector<Params>> FPending;
  size_t FPendingRows = 0;
  bool FFailed = false;
  TStatementCache FStatements;
};

}  // namespace nvq::db
