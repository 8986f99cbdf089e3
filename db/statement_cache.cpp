// Preparing on first use.
#include "db/statement_cache.h"

namespace nvq::db {

Statement& TStatementCache::Get(const std::string& ASql) {
  std::unique_ptr<Statement>& statement = FStatements[ASql];
  if (!statement) statement = FConnection.Prepare(ASql);
  return *statement;
}

}  // namespace nvq::db
