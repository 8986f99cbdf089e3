// Backend selection and the SQL forms shared by all backends.
#include "db/connection.h"

#include "db/sqlite_connection.h"

namespace nvq::db {
namespace {

// Stands for a server text no backend of this build serves, so that the failure surfaces
// where connection failures are handled: at Connect. A connection-string-like text may hold
// a password, so only its kind is named then.
class TUnsupportedConnection final : public Connection {
 public:
  explicit TUnsupportedConnection(const std::string& AServer)
      : FShown(AServer.find('=') == std::string::npos
                   ? AServer
                   : AServer.substr(0, AServer.find(':') + 1) + "...") {}
  void Connect() override { Refuse(); }
  void Disconnect() override {}
  bool Connected() const override { return false; }
  int64_t Execute(const std::string&, const Params&) override { Refuse(); }
  ResultSet Query(const std::string&, const Params&) override { Refuse(); }
  std::unique_ptr<Statement> Prepare(const std::string&) override { Refuse(); }
  std::unique_ptr<InsertStatement> PrepareInsert(const std::string&,
                                                 const std::vector<std::string>&,
                                                 const std::string&) override {
    Refuse();
  }
  const Dialect& SqlDialect() const override { Refuse(); }

 private:
  [[noreturn]] void Refuse() const {
    throw DatabaseError("Desteklenmeyen sunucu tanımı: '" + FShown +
                        "' (yalnızca sqlite:KLASÖR)");
  }

  std::string FShown;
};

}  // namespace

std::unique_ptr<Connection> MakeConnection(const ConnectionSettings& settings,
                                           const Clock& serverClock) {
  if (IsSqliteServer(settings.server)) return MakeSqliteConnection(settings, serverClock);
  return std::make_unique<TUnsupportedConnection>(settings.server);
}

std::string UpdateRowSql(const std::string& table, const std::vector<std::string>& columns,
                         const std::string& keyColumn) {
  std::string sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += columns[i] + " = :" + columns[i];
  }
  return sql + " WHERE " + keyColumn + " = :" + keyColumn;
}

}  // namespace nvq::db
