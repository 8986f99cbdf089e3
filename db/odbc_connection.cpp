// Connecting through ODBC and running statements on the connection.
#include "db/odbc_connection.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>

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
// Long enough for any statement of a run against a loaded server; short enough that a
// statement blocked by another session's lock ends the work on that database within the
// run instead of holding the run (and the single-run lock) as long as the lock lasts.
constexpr int64_t kDefaultQueryTimeoutSeconds = 300;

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

// NVQ_ODBC_QUERY_TIMEOUT: seconds, 0 for no limit; anything else unreadable keeps the default.
SQLULEN QueryTimeoutSeconds() {
  long long seconds = 0;
  if (!ParseInt64(Trim(Environment("NVQ_ODBC_QUERY_TIMEOUT")), seconds) || seconds < 0)
    seconds = kDefaultQueryTimeoutSeconds;
  return static_cast<SQLULEN>(seconds);
}

// Whether the FreeTDS driver of this process reads "}}" in braces as one brace (1.4 and
// later): learnt from the version of the first FreeTDS connection made, so that later
// connections send a password holding '}' in the form it reads at the first attempt.
// -1 while unknown.
std::atomic<int> gFreeTdsReadsOdbcBraces{-1};

// "01.03.0017" -> whether the version is 1.4 or later.
bool FreeTdsReadsOdbcBraces(const std::string& AVersion) {
  int major = 0, minor = 0;
  if (std::sscanf(AVersion.c_str(), "%d.%d", &major, &minor) != 2) return true;
  return major > 1 || (major == 1 && minor >= 4);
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

// A value holding '}' reads differently in FreeTDS up to 1.3 and in every other driver. The
// form this FreeTDS reads goes first when it is known, or when FreeTDS is named (in the form
// of Debian's 1.3); the other follows when the server refused the account.
std::vector<TBraceRule> BraceRulesToTry(bool AFreeTds) {
  if (!AFreeTds) return {TBraceRule::Odbc, TBraceRule::FreeTds13};
  switch (gFreeTdsReadsOdbcBraces.load()) {
    case 1:
      return {TBraceRule::Odbc};
    case 0:
      return {TBraceRule::FreeTds13};
    default:
      return {TBraceRule::FreeTds13, TBraceRule::Odbc};
  }
}

// Whether the driver takes parameter arrays and says how many rows each changed: FreeTDS
// (one total) and Microsoft's drivers (one count a row) do; the SQLite driver reports
// nothing and marks no failed row, so it gets its rows one by one (it runs in process:
// round trips cost nothing there).
bool TakesParameterArrays(SQLHDBC AConnection) {
  SQLUINTEGER counts = 0;
  const SQLRETURN rc =
      SQLGetInfoW(AConnection, SQL_PARAM_ARRAY_ROW_COUNTS, &counts, sizeof counts, nullptr);
  return SQL_SUCCEEDED(rc) && (counts == SQL_PARC_BATCH || counts == SQL_PARC_NO_BATCH);
}

// An insert that reads its key back. On SQL Server the key comes from SCOPE_IDENTITY() in the
// same batch (a later call would be another scope); SQLite keeps the last key per connection.
// SCOPE_IDENTITY() is NULL when an INSTEAD OF trigger did the insert: the row may well be
// there, and a caller that took the error for "not inserted" would insert it again. So a key
// that cannot be read undoes the insert: outside a transaction each insert runs in one of its
// own; inside one the error leaves the rollback to the transaction's owner (the unit of work
// rolls back whole). It is an error of the database, not of the row: every insert into that
// table would end the same way.
class TOdbcInsert final : public InsertStatement {
 public:
  // AInsert followed by the key query in one batch; AKeyQuery, when given, run after it.
  TOdbcInsert(Connection& AConnection, std::unique_ptr<TOdbcStatement> AInsert,
              std::unique_ptr<TOdbcStatement> AKeyQuery = nullptr)
      : FConnection(AConnection), FInsert(std::move(AInsert)), FKeyQuery(std::move(AKeyQuery)) {}

  int64_t Insert(const std::vector<Value>& AValues) override {
    if (FConnection.InTransaction()) return InsertAndReadKey(AValues);
    Transaction own(FConnection);
    const int64_t key = InsertAndReadKey(AValues);
    own.Commit();
    return key;
  }

 private:
  int64_t InsertAndReadKey(const std::vector<Value>& AValues) {
    ResultSet key = FInsert->QueryPositional(AValues);
    if (FKeyQuery) key = FKeyQuery->Query({});
    if (key.Columns().empty() || key.Eof() || key.IsNull(key.Columns().front()))
      throw DatabaseError(
          "Eklenen satırın anahtarı okunamadı (tabloda INSTEAD OF tetikleyicisi olabilir); "
          "ekleme geri alındı",
          TFailureScope::fsDatabase);
    return key.AsInteger(key.Columns().front());
  }

  Connection& FConnection;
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
    const std::string driver = IsOdbcServer(FSettings.server)
                                   ? std::string()
                                   : ChooseSqlServerDriver(InstalledDrivers(environment.Get()),
                                                           Trim(Environment("NVQ_ODBC_DRIVER")));
    const bool freeTds = IsOdbcServer(FSettings.server) ? NamesFreeTdsDriver(FSettings.server)
                                                        : IsFreeTdsDriver(driver);
    const std::vector<TBraceRule> rules = BraceRulesToTry(freeTds);
    std::vector<std::string> secrets = {FSettings.password};
    for (const TBraceRule rule : {TBraceRule::Odbc, TBraceRule::FreeTds13})
      secrets.push_back(EscapeOdbcValue(FSettings.password, rule));
    std::string tried, lastError;
    TOdbcLoginRefusal lastRefusal;
    for (const TBraceRule rule : rules) {
      const std::string connectionString = ConnectionString(driver, rule);
      if (connectionString == tried) continue;
      // Only FreeTDS needs the other form; another driver's refusal stands.
      if (!tried.empty() && rule == TBraceRule::FreeTds13 && !freeTds && !lastRefusal.FromFreeTds)
        break;
      tried = connectionString;
      secrets.push_back(connectionString);
      OdbcHandle connection(SQL_HANDLE_DBC, environment.Get());
      CheckOdbc(SQLSetConnectAttrW(connection.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                                   reinterpret_cast<SQLPOINTER>(LoginTimeoutSeconds()), 0),
                SQL_HANDLE_DBC, connection.Get(), "Bağlantı zaman aşımı ayarlanamadı");
      const WideText wide = ToWide(connectionString);
      const SQLRETURN rc = SQLDriverConnectW(
          connection.Get(), nullptr, const_cast<SQLWCHAR*>(wide.c_str()),
          static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
      if (SQL_SUCCEEDED(rc)) {
        FEnvironment = std::move(environment);
        FSession = std::make_shared<TOdbcSession>(std::move(connection));
        try {
          ChooseDialect();
        } catch (...) {
          Disconnect();
          throw;
        }
        return;
      }
      lastRefusal = OdbcLoginRefusal(SQL_HANDLE_DBC, connection.Get());
      lastError = OdbcDiagnostics(SQL_HANDLE_DBC, connection.Get());
      // Not connected: nothing for SQLDisconnect to do when the handle is freed.
      if (!lastRefusal.AccountRefused) break;
    }
    std::string reason =
        Redacted(lastError.empty() ? "sürücü neden bildirmedi" : lastError, secrets);
    if (lastRefusal.AccountRefused && (freeTds || lastRefusal.FromFreeTds) &&
        gFreeTdsReadsOdbcBraces.load() != 1 && FSettings.password.find("};") != std::string::npos)
      reason += " (FreeTDS 1.3, '};' içeren bir parolayı bağlantı metninden okuyamaz: "
                "parolayı değiştirin ya da Microsoft ODBC Driver 18 for SQL Server veya "
                "FreeTDS 1.4 ile bağlanın)";
    throw DatabaseError("Bağlantı kurulamadı (" + Shown() + "): " + reason);
  }

  void Disconnect() override {
    FInTransaction = false;
    FSession.reset();  // frees the statements still alive, then disconnects
    FEnvironment = OdbcHandle();
    FDialect = nullptr;
  }
  bool Connected() const override { return FSession != nullptr; }

  int64_t Execute(const std::string& ASql, const Params& AParams) override {
    return TOdbcStatement(Session(), FRules, TExecution::Direct, ASql).Execute(AParams);
  }

  ResultSet Query(const std::string& ASql, const Params& AParams) override {
    return TOdbcStatement(Session(), FRules, TExecution::Direct, ASql).Query(AParams);
  }

  ResultSet QueryVerbatim(const std::string& ASql) override {
    RefuseParameterMarker(FirstParameterMarker(ASql));
    return TOdbcStatement(Session(), FRules, TExecution::Verbatim, ASql).Query({});
  }

  std::unique_ptr<Statement> Prepare(const std::string& ASql) override {
    return NewStatement(ASql);
  }

  std::unique_ptr<InsertStatement> PrepareInsert(const std::string& ATable,
                                                 const std::vector<std::string>& AColumns,
                                                 const std::string& AKeyColumn) override {
    if (FSqlServer)
      return std::make_unique<TOdbcInsert>(
          *this, NewStatement(TsqlInsertWithKeySql(ATable, AColumns, AKeyColumn)));
    return std::make_unique<TOdbcInsert>(
        *this, NewStatement(InsertSql(ATable, AColumns)),
        NewStatement("SELECT last_insert_rowid() AS " + AKeyColumn));
  }

  const Dialect& SqlDialect() const override {
    if (!FDialect)
      throw DatabaseError("Veri tabanı bağlantısı açık değil", TFailureScope::fsDatabase);
    return *FDialect;
  }

  // Auto-commit off and SQLEndTran, the drivers' own form of a transaction: with it, what
  // the server runs after it rolled a transaction back itself (a deadlock victim, an error
  // in a trigger) never commits on its own. See TOdbcSession for when auto-commit returns.
  void BeginTransaction() override {
    if (FInTransaction) throw DatabaseError("Açık bir işlem varken yeni işlem başlatılamaz");
    Session()->OpenTransaction();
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
    Session()->TransactionEnded();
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
    Session()->TransactionEnded();
  }

  bool InTransaction() const override { return FInTransaction; }

 private:
  std::unique_ptr<TOdbcStatement> NewStatement(const std::string& ASql) const {
    return std::make_unique<TOdbcStatement>(Session(), FRules, TExecution::Prepared, ASql);
  }

  const std::shared_ptr<TOdbcSession>& Session() const {
    if (!FSession)
      throw DatabaseError("Veri tabanı bağlantısı açık değil", TFailureScope::fsDatabase);
    return FSession;
  }

  std::string ConnectionString(const std::string& ADriver, TBraceRule ARule) const {
    if (IsOdbcServer(FSettings.server)) return OdbcServerConnectionString(FSettings, ARule);
    return SqlServerConnectionString(FSettings, ADriver, Environment("NVQ_ODBC_OPTIONS"), ARule);
  }

  // What an error may name of the data source: never a connection string, which can hold
  // a password.
  std::string Shown() const {
    if (IsOdbcServer(FSettings.server)) return "ODBC veri kaynağı";
    return Trim(FSettings.server) + ", " + FSettings.database;
  }

  // The dialect and the bindings of the server and driver just connected.
  void ChooseDialect() {
    const SQLHDBC connection = FSession->Get();
    const std::string dbms = GetInfoText(connection, SQL_DBMS_NAME);
    const std::string driver = ToLowerAscii(GetInfoText(connection, SQL_DRIVER_NAME));
    FRules = TOdbcBindingRules();
    FRules.ParameterArrays = TakesParameterArrays(connection);
    if (dbms.find("SQL Server") != std::string::npos) {
      FDialect = &TsqlDialect();
      FSqlServer = true;
      FRules.Money = TMoneyBinding::DecimalText;
      FRules.DatesAsText = true;
      FRules.QueryTimeoutSeconds = QueryTimeoutSeconds();
      if (driver.find("tdsodbc") != std::string::npos) {
        FRules.LongText = TLongTextBinding::WideLongVarchar;
        gFreeTdsReadsOdbcBraces.store(
            FreeTdsReadsOdbcBraces(GetInfoText(connection, SQL_DRIVER_VER)) ? 1 : 0);
      } else if (driver.find("msodbcsql") != std::string::npos) {
        FRules.LongText = TLongTextBinding::UnlimitedVarchar;
      } else {
        // A driver of unknown habits: ODBC's own long type, which no driver cuts.
        FRules.LongText = TLongTextBinding::WideLongVarchar;
      }
    } else if (dbms.find("SQLite") != std::string::npos) {
      FDialect = &SqliteOdbcDialect();
      FSqlServer = false;
      FRules.Money = TMoneyBinding::Number;
      FRules.DatesAsText = false;
      FRules.LongText = TLongTextBinding::SizedVarchar;
    } else {
      throw DatabaseError("Desteklenmeyen veri tabanı sistemi: '" + dbms +
                          "' (SQL Server ya da SQLite beklenir)");
    }
  }

  ConnectionSettings FSettings;
  OdbcHandle FEnvironment;
  std::shared_ptr<TOdbcSession> FSession;
  const Dialect* FDialect = nullptr;
  bool FSqlServer = false;
  TOdbcBindingRules FRules;
  bool FInTransaction = false;
};

}  // namespace

std::unique_ptr<Connection> MakeOdbcConnection(const ConnectionSettings& ASettings) {
  return std::make_unique<TOdbcConnection>(ASettings);
}

}  // namespace nvq::db
