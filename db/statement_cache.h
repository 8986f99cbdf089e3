// TStatementCache: statements prepared once per SQL text on one connection and run again and
// again, so that a statement written for many rows or slices is bound once (on SQL Server,
// prepared once and executed by handle).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "db/connection.h"

namespace nvq::db {

class TStatementCache {
 public:
  // AConnection must outlive the cache.
  explicit TStatementCache(Connection& AConnection) : FConnection(AConnection) {}

  // The statement of ASql, prepared on first use. Throws DatabaseError.
  Statement& Get(const std::string& ASql);

 private:
  Connection& FConnection;
  std::unordered_map<std::string, std::unique_ptr<Statement>> FStatements;
};

}  // namespace nvq::db
