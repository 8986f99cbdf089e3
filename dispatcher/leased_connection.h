// The business connection a run's work gets from the walk: one worked on under the database's
// lease, or, for a database that could not be connected, one that only tells that failure.
#pragma once

#include <memory>

#include "db/connection.h"
#include "dispatcher/database_lease.h"

namespace nvq {

// Every transaction committed through it first confirms the lease inside that transaction
// (TDatabaseLease::Confirm): a commit after another runner took the database over is rolled
// back and refused. Once the lease is known lost, no transaction begins and no statement runs
// outside one. Either way the work gets the lease's LostError, an error of the whole database.
// Everything else is AInner's; both must outlive this object.
class TLeasedConnection final : public db::Connection {
 public:
  TLeasedConnection(db::Connection& AInner, TDatabaseLease& ALease);

  void Connect() override { FInner.Connect(); }
  void Disconnect() override { FInner.Disconnect(); }
  bool Connected() const override { return FInner.Connected(); }
  int64_t Execute(const std::string& ASql, const db::Params& AParams) override;
  db::ResultSet Query(const std::string& ASql, const db::Params& AParams) override;
  db::ResultSet QueryVerbatim(const std::string& ASql) override;
  std::unique_ptr<db::Statement> Prepare(const std::string& ASql) override;
  std::unique_ptr<db::InsertStatement> PrepareInsert(const std::string& ATable,
                                                     const std::vector<std::string>& AColumns,
                                                     const std::string& AKeyColumn) override;
  const db::Dialect& SqlDialect() const override { return FInner.SqlDialect(); }
  void BeginTransaction() override;
  void Commit() override;
  void Rollback() noexcept override { FInner.Rollback(); }
  bool InTransaction() const override { return FInner.InTransaction(); }

 private:
  db::Connection& FInner;
  TDatabaseLease& FLease;
};

// A database that could not be connected: Connect (and every other use) throws the failure of
// the walk's own attempt again, so a run driver reports it as its own connection failure and
// nothing is ever done on the database.
class TUnreachableConnection final : public db::Connection {
 public:
  explicit TUnreachableConnection(db::DatabaseError AFailure) : FFailure(std::move(AFailure)) {}

  void Connect() override { throw FFailure; }
  void Disconnect() override {}
  bool Connected() const override { return false; }
  int64_t Execute(const std::string&, const db::Params&) override { throw FFailure; }
  db::ResultSet Query(const std::string&, const db::Params&) override { throw FFailure; }
  db::ResultSet QueryVerbatim(const std::string&) override { throw FFailure; }
  std::unique_ptr<db::Statement> Prepare(const std::string&) override { throw FFailure; }
  std::unique_ptr<db::InsertStatement> PrepareInsert(const std::string&, const std::vector<std::string>&,
                                                     const std::string&) override {
    throw FFailure;
  }
  const db::Dialect& SqlDialect() const override { throw FFailure; }
  void BeginTransaction() override { throw FFailure; }
  void Commit() override { throw FFailure; }
  void Rollback() noexcept override {}
  bool InTransaction() const override { return false; }

 private:
  db::DatabaseError FFailure;
};

}  // namespace nvq
