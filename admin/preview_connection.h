// TPreviewConnection: a business connection whose every commit is only a savepoint inside one
// transaction that the preview rolls back at its end, so a whole trigger run can be watched
// without anything of it staying: messages, handled records, marks and created tables.
#pragma once

#include <memory>

#include "db/connection.h"

namespace nvq::admin {

class TPreviewConnection final : public db::Connection {
 public:
  // Takes a connected connection and opens the transaction that will be rolled back.
  explicit TPreviewConnection(std::unique_ptr<db::Connection> AInner);
  // Rolls everything back.
  ~TPreviewConnection() override;

  // The run connects and disconnects as it always does; the connection stays as it is.
  void Connect() override {}
  void Disconnect() override {}
  bool Connected() const override { return true; }

  int64_t Execute(const std::string& ASql, const db::Params& AParams) override;
  db::ResultSet Query(const std::string& ASql, const db::Params& AParams) override;
  db::ResultSet QueryVerbatim(const std::string& ASql) override;
  std::unique_ptr<db::Statement> Prepare(const std::string& ASql) override;
  std::unique_ptr<db::InsertStatement> PrepareInsert(const std::string& ATable,
                                                     const std::vector<std::string>& AColumns,
                                                     const std::string& AKeyColumn) override;
  const db::Dialect& SqlDialect() const override { return FInner->SqlDialect(); }

  // A transaction of the run is a savepoint of the preview's transaction.
  void BeginTransaction() override;
  void Commit() override;
  void Rollback() noexcept override;
  bool InTransaction() const override { return FRunTransaction; }

 private:
  db::Connection& Inner();

  std::unique_ptr<db::Connection> FInner;
  bool FRunTransaction = false;
  bool FBroken = false;
};

}  // namespace nvq::admin
