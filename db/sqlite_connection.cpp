// Opening SQLite files and running statements on them.
#include "db/sqlite_connection.h"

#include <sqlite3.h>

#include "db/sqlite_check.h"
#include "db/sqlite_dialect.h"
#include "db/sqlite_statement.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

constexpr std::string_view kPrefix = "sqlite:";
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

// The name comes from a table row: refuse anything that could name another file than one
// directly inside DIR. The path is made absolute so that SQLite can never read it as a "file:"
// URI.
std::string SqliteDatabasePath(const ConnectionSettings& ASettings) {
  const std::string& name = ASettings.database;
  if (name.empty() || name.find('/') != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
    throw DatabaseError("Geçersiz SQLite veri tabanı adı: '" + name +
                        "' (boş olamaz, '/' ya da '..' içeremez)");
  std::string folder = ASettings.server.substr(kPrefix.size());
  if (folder.empty() || folder.front() != '/') {
    if (ASettings.baseFolder.empty() || ASettings.baseFolder.front() != '/')
      throw DatabaseError("Göreli SQLite klasörü '" + folder +
                          "' çözülemiyor: ayar dosyasının klasörü bilinmiyor");
    folder = JoinPath(ASettings.baseFolder, folder);
  }
  return JoinPath(folder, name + ".db");
}

namespace {

// GETDATE(): the injected server clock as ISO text, the form stored dates have.
void GetDate(sqlite3_context* AContext, int, sqlite3_value**) {
  try {
    const auto* clock = static_cast<const Clock*>(sqlite3_user_data(AContext));
    const std::string now = clock->Now().ToIso();
    sqlite3_result_text(AContext, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    sqlite3_result_error(AContext, error.what(), -1);
  }
}

class TSqliteInsert final : public InsertStatement {
 public:
  TSqliteInsert(const std::shared_ptr<sqlite3>& ADb, const std::string& ASql)
      : FStatement(ADb, ASql) {}

  int64_t Insert(const std::vector<Value>& AValues) override {
    ResultSet key = FStatement.QueryPositional(AValues);
    return key.AsInteger(key.Columns().front());
  }

 private:
  TSqliteStatement FStatement;
};

class TSqliteConnection final : public Connection {
 public:
  TSqliteConnection(const ConnectionSettings& ASettings, const Clock& AServerClock)
      : FSettings(ASettings), FServerClock(AServerClock) {
    // File permissions protect an embedded database; no login secret is kept for it.
    FSettings.login.clear();
    FSettings.password.clear();
  }
  ~TSqliteConnection() override { Disconnect(); }

  void Connect() override {
    Disconnect();
    const std::string path = SqliteDatabasePath(FSettings);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // close_v2 lets statements still held by callers finish before the file is closed.
    std::shared_ptr<sqlite3> db(raw, sqlite3_close_v2);
    CheckSqlite(rc, raw, "SQLite veri tabanı açılamadı (" + path + ")");
    CheckSqlite(sqlite3_busy_timeout(raw, kBusyTimeoutMs), raw, "Bekleme süresi ayarlanamadı");
    CheckSqlite(sqlite3_create_function_v2(raw, "GETDATE", 0, SQLITE_UTF8,
                                           const_cast<Clock*>(&FServerClock), GetDate, nullptr,
                                           nullptr, nullptr),
                raw, "GETDATE işlevi tanımlanamadı");
    // Readers and the one writer do not block each other in WAL mode; this also proves
    // at once that the file is a database.
    TSqliteStatement(db, "PRAGMA journal_mode = WAL").Query({});
    TSqliteStatement(db, "PRAGMA foreign_keys = ON").Execute({});
    FDb = std::move(db);
  }

  void Disconnect() override { FDb.reset(); }
  bool Connected() const override { return FDb != nullptr; }

  int64_t Execute(const std::string& ASql, const Params& AParams) override {
    return TSqliteStatement(Db(), ASql).Execute(AParams);
  }

  ResultSet Query(const std::string& ASql, const Params& AParams) override {
    return TSqliteStatement(Db(), ASql).Query(AParams);
  }

  // The engine itself names every form it would bind, ":name" and "?" as much as "@name".
  ResultSet QueryVerbatim(const std::string& ASql) override {
    TSqliteStatement statement(Db(), ASql);
    RefuseParameterMarker(statement.FirstParameter());
    return statement.QueryPositional({});
  }

  std::unique_ptr<Statement> Prepare(const std::string& ASql) override {
    return std::make_unique<TSqliteStatement>(Db(), ASql);
  }

  std::unique_ptr<InsertStatement> PrepareInsert(const std::string& ATable,
                                                 const std::vector<std::string>& AColumns,
                                                 const std::string& AKeyColumn) override {
    return std::make_unique<TSqliteInsert>(
        Db(), InsertSql(ATable, AColumns) + " RETURNING " + AKeyColumn);
  }

  const Dialect& SqlDialect() const override { return SqliteDialect(); }

  void BeginTransaction() override {
    if (InTransaction()) throw DatabaseError("Açık bir işlem varken yeni işlem başlatılamaz");
    Execute("BEGIN IMMEDIATE", {});
  }

  void Commit() override {
    try {
      Execute("COMMIT", {});
    } catch (...) {
      Rollback();
      throw;
    }
  }

  void Rollback() noexcept override {
    if (!InTransaction()) return;  // SQLite may have rolled back itself (a full disk, I/O)
    try {
      Execute("ROLLBACK", {});
    } catch (const DatabaseError&) {
      // Closing the file undoes the open transaction; the next call reports the closed
      // connection.
      Disconnect();
    }
  }

  bool InTransaction() const override { return FDb && !sqlite3_get_autocommit(FDb.get()); }

 private:
  const std::shared_ptr<sqlite3>& Db() const {
    if (!FDb)
      throw DatabaseError("Veri tabanı bağlantısı açık değil", TFailureScope::fsDatabase);
    return FDb;
  }

  ConnectionSettings FSettings;
  const Clock& FServerClock;
  std::shared_ptr<sqlite3> FDb;
};

}  // namespace

void CreateSqliteDatabaseFile(const ConnectionSettings& ASettings) {
  const std::string path = SqliteDatabasePath(ASettings);
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, sqlite3_close_v2);
  CheckSqlite(rc, raw, "SQLite veri tabanı oluşturulamadı (" + path + ")");
  CheckSqlite(sqlite3_exec(raw, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), raw,
              "SQLite veri tabanı oluşturulamadı (" + path + ")");
}

bool IsSqliteServer(const std::string& AServer) {
  return StartsWithNoCase(AServer, kPrefix);
}

std::unique_ptr<Connection> MakeSqliteConnection(const ConnectionSettings& ASettings,
                                                 const Clock& AServerClock) {
  return std::make_unique<TSqliteConnection>(ASettings, AServerClock);
}

}  // namespace nvq::db
