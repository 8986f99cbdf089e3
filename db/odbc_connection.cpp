// Connecting through ODBC and running statements on the connection.
#include "db/odbc_connection.h"

#include <algorithm>
#include <cstdlib>

#include "db/odbc_check.h"
#include "db/odbc_connection_string.h"
#include "db/odbc_handle.h"
#include "db/odbc_session.h"
#include "db/odbc_statement.h"
#include "db/positional_sql.h"
#include "db/sqlite_dialect.h"
#include "db/tsql_dialect.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

constexpr int64_t kDefaultLoginTimeoutSeconds = 15;

std::string Environment(const char* AName) {
  const char* value = std::getenv(AName);
  return value ? value : "";
}

SQLULEN LoginTimeoutSeconds() {
  long long seconds = 0;
  if (!ParseInt64(Trim(Environment("NVQ_ODBC_LOGIN_TIMEOUT")), seconds) || seconds <= 0)
    seconds = kDefaultLoginTimeoutSeconds;
  return static_cast<SQLULEN>(seconds);
}

std::vector<std::string> InstalledDrivers(SQLHENV AEnvironment) {
  std::vector<std::string> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[256];
    SQLWCHAR attributes[1024];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    const SQLRETURN rc =
        SQLDriversW(AEnvironment, direction, name, sizeof name / sizeof *name, &nameLength,
                    attributes, sizeof attributes / sizeof *attributes, &attributesLength);
    if (!SQL_SUCCEEDED(rc)) break;
    drivers.push_back(FromWide(name, std::min<size_t>(nameLength, sizeof name / sizeof *name - 1)));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

// Removes every occurrence of the secrets from a driver's message.
std::string Redacted(std::string AText, const std::vector<std::string>& ASecrets) {
  for (const auto& secret : ASecrets) {
    if (secret.empty()) continue;
    for (size_t at = AText.find(secret); at != std::string::npos; at = AText.find(secret, at + 3))
      AText.replace(at, secret.size(), "***");
  }
  return AText;
}

std::string GetInfoText(SQLHDBC AConnection, SQLUSMALLINT AInfo) {
  SQLWCHAR text[256] = {};
  SQLSMALLINT length = 0;
  CheckOdbc(SQLGetInfoW(AConnection, AInfo, text, sizeof text, &length), SQL_HANDLE_DBC,
            AConnection, "Veri tabanı bilgisi okunamadı");
  return FromWide(text,
                  std::min<size_t>(length / sizeof(SQLWCHAR), sizeof text / sizeof *text - 1));
}

// An insert that reads its key back. On SQL Server the key comes from SCOPE_IDENTITY() in the
// same batch (a later call would be another scope); SQLite keeps the last key per connection.
class TOdbcInsert final : public InsertStatement {
 public:
  // AInsert followed by the key query in one batch.
  explicit TOdbcInsert(std::unique_ptr<TOdbcStatement> AInsert) : FInsert(std::move(AInsert)) {}
  // AInsert, then AKeyQuery on its own.
  TOdbcInsert(std::unique_ptr<TOdbcStatement> AInsert, std::unique_ptr<TOdbcStatement> AKeyQuery)
      : FInsert(std::move(AInsert)), FKeyQuery(std::move(AKeyQuery)) {}

  int64_t Insert(const std::vector<Value>& AValues) override {
    ResultSet key = FInsert->QueryPositional(AValues);
    if (FKeyQuery) key = FKeyQuery->Query({});
    if (key.Columns().empty() || key.Eof() || key.IsNull(key.Columns().front()))
      throw DatabaseError("Eklenen satırın anahtarı okunamadı");
    return key.AsInteger(key.Columns().front());
  }

 private:
  std::unique_ptr<TOdbcStatement> FInsert;
  std::unique_ptr<TOdbcStatement> FKeyQuery;
};

class TOdbcConnection final : public Connection {
 public:
  explicit TOdbcConnection(const ConnectionSettings& ASettings) : FSettings(ASettings) {}
  ~TOdbcConnection() override { Disconnect(); }

  void Connect() override {
    Disconnect();
    OdbcHandle environment(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    CheckOdbc(SQLSetEnvAttr(environment.Get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, environment.Get(), "ODBC sürümü ayarlanamadı");
    OdbcHandle connection(SQL_HANDLE_DBC, environment.Get());
    CheckOdbc(SQLSetConnectAttrW(connection.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(LoginTimeoutSeconds()), 0),
              SQL_HANDLE_DBC, connection.Get(), "Bağlantı zaman aşımı ayarlanamadı");
    const std::string connectionString = ConnectionString(environment.Get());
    const WideText wide = ToWide(connectionString);
    const SQLRETURN rc = SQLDriverConnectW(
        connection.Get(), nullptr, const_cast<SQLWCHAR*>(wide.c_str()),
        static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      const std::string diagnostics = OdbcDiagnostics(SQL_HANDLE_DBC, connection.Get());
      // Not connected: nothing for SQLDisconnect to do when the handle is freed.
      throw DatabaseError(
          "Bağlantı kurulamadı (" + Shown() + "): " +
          Redacted(diagnostics.empty() ? "sürücü neden bildirmedi" : diagnostics,
                   {connectionString, EscapeOdbcValue(FSettings.password), FSettings.password}));
    }
    FEnvironment = std::move(environment);
    FSession = std::make_shared<TOdbcSession>(std::move(connection));
    try {
      ChooseDialect(GetInfoText(FSession->Get(), SQL_DBMS_NAME));
    } catch (...) {
      Disconnect();
      throw;
    }
  }

  void Disconnect() override {
    FInTransaction = false;
    FSession.reset();  // frees the statements still alive, then disconnects
    FEnvironment = OdbcHandle();
    FDialect = nullptr;
  }
  bool Connected() const override { return FSession != nullptr; }

  int64_t Execute(const std::string& ASql, const Params& AParams) override {
    return TOdbcStatement(Session(), FMoneyBinding, TExecution::Direct, ASql).Execute(AParams);
  }

  ResultSet Query(const std::string& ASql, const Params& AParams) override {
    return TOdbcStatement(Session(), FMoneyBinding, TExecution::Direct, ASql).Query(AParams);
  }

  ResultSet QueryVerbatim(const std::string& ASql) override {
    RefuseParameterMarker(FirstParameterMarker(ASql));
    return TOdbcStatement(Session(), FMoneyBinding, TExecution::Verbatim, ASql).Query({});
  }

  std::unique_ptr<Statement> Prepare(const std::string& ASql) override {
    return NewStatement(ASql);
  }

  std::unique_ptr<InsertStatement> PrepareInsert(const std::string& ATable,
                                                 const std::vector<std::string>& AColumns,
                                                 const std::string& AKeyColumn) override {
    if (FSqlServer)
      return std::make_unique<TOdbcInsert>(
          NewStatement(TsqlInsertWithKeySql(ATable, AColumns, AKeyColumn)));
    return std::make_unique<TOdbcInsert>(
        NewStatement(InsertSql(ATable, AColumns)),
        NewStatement("SELECT last_insert_rowid() AS " + AKeyColumn));
  }

  const Dialect& SqlDialect() const override {
    if (!FDialect) throw DatabaseError("Veri tabanı bağlantısı açık değil");
    return *FDialect;
  }

  // Auto-commit off is the ODBC form of an open transaction: the driver starts one with the
  // next statement and SQLEndTran ends it.
  void BeginTransaction() override {
    if (FInTransaction) throw DatabaseError("Açık bir işlem varken yeni işlem başlatılamaz");
    SetAutoCommit(false);
    FInTransaction = true;
  }

  void Commit() override {
    const SQLHDBC connection = Session()->Get();
    try {
      CheckOdbc(SQLEndTran(SQL_HANDLE_DBC, connection, SQL_COMMIT), SQL_HANDLE_DBC, connection,
                "İşlem onaylanamadı");
    } catch (...) {
      Rollback();
      throw;
    }
    FInTransaction = false;
    RestoreAutoCommit();
  }

  void Rollback() noexcept override {
    if (!FInTransaction) return;
    FInTransaction = false;
    try {
      CheckOdbc(SQLEndTran(SQL_HANDLE_DBC, Session()->Get(), SQL_ROLLBACK), SQL_HANDLE_DBC,
                Session()->Get(), "İşlem geri alınamadı");
    } catch (const DatabaseError&) {
      // A disconnect rolls back on the server's side; the next call reports the closed
      // connection.
      Disconnect();
      return;
    }
    RestoreAutoCommit();
  }

  bool InTransaction() const override { return FInTransaction; }

 private:
  // After a transaction ended: a connection that cannot go back to auto-commit is closed
  // rather than left to hold later statements in a transaction nobody ends.
  void RestoreAutoCommit() noexcept {
    try {
      SetAutoCommit(true);
    } catch (const DatabaseError&) {
      Disconnect();
    }
  }

  void SetAutoCommit(bool AOn) {
    CheckOdbc(SQLSetConnectAttrW(Session()->Get(), SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                                     AOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                                 SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, Session()->Get(), "Otomatik onay ayarlanamadı");
  }

  std::unique_ptr<TOdbcStatement> NewStatement(const std::string& ASql) const {
    return std::make_unique<TOdbcStatement>(Session(), FMoneyBinding, TExecution::Prepared, ASql);
  }

  const std::shared_ptr<TOdbcSession>& Session() const {
    if (!FSession) throw DatabaseError("Veri tabanı bağlantısı açık değil");
    return FSession;
  }

  std::string ConnectionString(SQLHENV AEnvironment) const {
    if (IsOdbcServer(FSettings.server)) return OdbcServerConnectionString(FSettings);
    return SqlServerConnectionString(
        FSettings,
        ChooseSqlServerDriver(InstalledDrivers(AEnvironment), Trim(Environment("NVQ_ODBC_DRIVER"))),
        Environment("NVQ_ODBC_OPTIONS"));
  }

  // What an error may name of the data source: never a connection string, which can hold
  // a password.
  std::string Shown() const {
    if (IsOdbcServer(FSettings.server)) return "ODBC veri kaynağı";
    return Trim(FSettings.server) + ", " + FSettings.database;
  }

  void ChooseDialect(const std::string& ADbmsName) {
    if (ADbmsName.find("SQL Server") != std::string::npos) {
      FDialect = &TsqlDialect();
      FSqlServer = true;
      FMoneyBinding = TMoneyBinding::DecimalText;
    } else if (ADbmsName.find("SQLite") != std::string::npos) {
      FDialect = &SqliteOdbcDialect();
      FSqlServer = false;
      FMoneyBinding = TMoneyBinding::Number;
    } else {
      throw DatabaseError("Desteklenmeyen veri tabanı sistemi: '" + ADbmsName +
                          "' (SQL Server ya da SQLite beklenir)");
    }
  }

  ConnectionSettings FSettings;
  OdbcHandle FEnvironment;
  std::shared_ptr<TOdbcSession> FSession;
  const Dialect* FDialect = nullptr;
  bool FSqlServer = false;
  TMoneyBinding FMoneyBinding = TMoneyBinding::DecimalText;
  bool FInTransaction = false;
};

}  // namespace

std::unique_ptr<Connection> MakeOdbcConnection(const ConnectionSettings& ASettings) {
  return std::make_unique<TOdbcConnection>(ASettings);
}

}  // namespace nvq::db
