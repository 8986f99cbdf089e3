// Statement handles tied to the connection that made them.
#include "db/odbc_session.h"

#include <algorithm>

namespace nvq::db {

TOdbcSession::~TOdbcSession() {
  for (const auto& statement : FStatements)
    if (const auto live = statement.lock()) live->Free();
}

std::shared_ptr<OdbcHandle> TOdbcSession::NewStatement() {
  std::erase_if(FStatements, [](const auto& statement) { return statement.expired(); });
  auto statement = std::make_shared<OdbcHandle>(SQL_HANDLE_STMT, FConnection.Get());
  FStatements.push_back(statement);
  return statement;
}

}  // namespace nvq::db
