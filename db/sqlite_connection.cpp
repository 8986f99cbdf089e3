// Opening SQLite files and running statements on them.
#include "db/sqlite_connection.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "db/sqlite_check.h"
#include "db/sqlite_dialect.h"
#include "db/sqlite_statement.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

constexpr std::string_view kPrefix = "sqlite:";
constexpr int kBusyTimeoutMs = 5000;
// In WAL mode a commit then writes the log without syncing it: it outlasts the process, and a
// failure of the machine may undo the last commits, whole and in order (the next sync, of a
// durable commit or a checkpoint, makes every earlier commit durable too).
constexpr const char* kRelaxedSync = "PRAGMA synchronous = NORMAL";
// How much WAL a relaxed connection leaves for the next open: a few idle runs' worth.
constexpr uintmax_t kKeptLogBytes = 256 * 1024;
// Statement texts a connection keeps compiled for Execute and Query; past this many (a tool
// running many texts of its own) the kept ones are dropped and compiled again on use.
constexpr size_t kMaxKeptStatements = 64;

// The library keeps no count of its memory: the count is one lock that every allocation of
// every connection takes, and the run's workers would queue on it. Set before the first open.
void SetUpLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Refused only when the library is in use already (a driver of the process started it):
    // it then counts, which costs time, not correctness.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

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
    SetUpLibrary();
    sqlite3* raw = nullptr;
    // A connection serves one thread at a time (it may pass to another, as the lease's does),
    // so the library's lock around every call of a connection would only cost time.
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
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
    if (!FSettings.syncEveryCommit) {
      // The side files stay for the next open instead of being checkpointed away and made again
      // at every close: the WAL is checkpointed as it grows (every 1,000 pages, by default), and
      // at a close that finds it past kKeptLogBytes (TrimLog).
      int kept = 0;
      CheckSqlite(sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &kept), raw,
                  "SQLite kapanış ayarı yapılamadı");
      TSqliteStatement(db, kRelaxedSync).Execute({});
    }
    FDb = std::move(db);
    FDurableOpen = false;
  }

  void Disconnect() override {
    if (FDb && !FSettings.syncEveryCommit && sqlite3_get_autocommit(FDb.get())) TrimLog();
    FKept.clear();
    FDb.reset();
  }
  bool Connected() const override { return FDb != nullptr; }

  int64_t Execute(const std::string& ASql, const Params& AParams) override {
    return Kept(ASql).Execute(AParams);
  }

  ResultSet Query(const std::string& ASql, const Params& AParams) override {
    return Kept(ASql).Query(AParams);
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
    NoteBegin();
  }

  // The safety level cannot change inside a transaction: it is raised for this one before it
  // begins and lowered again once it has ended.
  void BeginDurableTransaction() override {
    if (FSettings.syncEveryCommit) return BeginTransaction();
    if (InTransaction()) throw DatabaseError("Açık bir işlem varken yeni işlem başlatılamaz");
    Execute("PRAGMA synchronous = FULL", {});
    FDurableOpen = true;
    try {
      Execute("BEGIN IMMEDIATE", {});
    } catch (...) {
      EndDurable();
      throw;
    }
    NoteBegin();
  }

  // A deferred transaction takes no lock until its first read, and only a reader's then.
  void BeginReads() override {
    if (InTransaction()) throw DatabaseError("Açık bir işlem varken okuma grubu başlatılamaz");
    Execute("BEGIN DEFERRED", {});
  }
  void EndReads() noexcept override {
    if (FDb && !sqlite3_get_autocommit(FDb.get()))
      sqlite3_exec(FDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  // Rows changed (by statements and by the triggers they fire) or the schema changed.
  bool MayHaveWritten() const override {
    return !FDb || !InTransaction() || sqlite3_total_changes64(FDb.get()) != FChangesAtBegin ||
           SchemaVersion() != FSchemaAtBegin;
  }

  void Commit() override {
    try {
      Execute("COMMIT", {});
    } catch (...) {
      Rollback();
      throw;
    }
    EndDurable();
  }

  void Rollback() noexcept override {
    if (InTransaction()) {  // SQLite may have rolled back itself (a full disk, I/O)
      try {
        Execute("ROLLBACK", {});
      } catch (const DatabaseError&) {
        // Closing the file undoes the open transaction; the next call reports the closed
        // connection.
        Disconnect();
      }
    }
    EndDurable();
  }

  bool InTransaction() const override { return FDb && !sqlite3_get_autocommit(FDb.get()); }

 private:
  const std::shared_ptr<sqlite3>& Db() const {
    if (!FDb)
      throw DatabaseError("Veri tabanı bağlantısı açık değil", TFailureScope::fsDatabase);
    return FDb;
  }

  int64_t SchemaVersion() const {
    return Kept("PRAGMA schema_version").Query({}).AsInteger("schema_version");
  }

  // The statement of ASql compiled once per connection: a run repeats the same texts (its
  // transactions' BEGIN and COMMIT, the lease's confirmation) on every database it serves. A
  // run of a statement ends within the call that started it, so no call finds it in use.
  TSqliteStatement& Kept(const std::string& ASql) const {
    if (const auto found = FKept.find(ASql); found != FKept.end()) return *found->second;
    auto statement = std::make_unique<TSqliteStatement>(Db(), ASql);
    if (FKept.size() >= kMaxKeptStatements) FKept.clear();
    return *FKept.emplace(ASql, std::move(statement)).first->second;
  }

  void NoteBegin() {
    FChangesAtBegin = sqlite3_total_changes64(FDb.get());
    FSchemaAtBegin = SchemaVersion();
  }

  // The next open reads the whole WAL again to rebuild its index: a WAL kept past kKeptLogBytes is
  // checkpointed into the database and emptied, unless another connection is busy on the file
  // (then a later close does it). Never throws.
  void TrimLog() noexcept {
    const char* log = sqlite3_filename_wal(sqlite3_db_filename(FDb.get(), "main"));
    std::error_code error;
    if (!log || std::filesystem::file_size(log, error) <= kKeptLogBytes || error) return;
    sqlite3_busy_timeout(FDb.get(), 0);
    sqlite3_wal_checkpoint_v2(FDb.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }

  // Back to the connection's own safety level after a durable transaction. Never throws: a
  // connection that cannot take it is closed, so no later commit is taken for durable.
  void EndDurable() noexcept {
    if (!FDurableOpen) return;
    FDurableOpen = false;
    try {
      if (FDb) Execute(kRelaxedSync, {});
    } catch (const DatabaseError&) {
      Disconnect();
    }
  }

  ConnectionSettings FSettings;
  const Clock& FServerClock;
  std::shared_ptr<sqlite3> FDb;
  mutable std::unordered_map<std::string, std::unique_ptr<TSqliteStatement>> FKept;
  bool FDurableOpen = false;
  int64_t FChangesAtBegin = 0;
  int64_t FSchemaAtBegin = 0;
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

ConnectionSettings SqliteSettings(const std::string& AFolder, const std::string& ADatabase) {
  ConnectionSettings settings;
  settings.provider = "SQLite";
  settings.server = std::string(kPrefix) + AFolder;
  settings.database = ADatabase;
  return settings;
}

bool IsSqliteServer(const std::string& AServer) {
  return StartsWithNoCase(AServer, kPrefix);
}

std::unique_ptr<Connection> MakeSqliteConnection(const ConnectionSettings& ASettings,
                                                 const Clock& AServerClock) {
  return std::make_unique<TSqliteConnection>(ASettings, AServerClock);
}

}  // namespace nvq::db
