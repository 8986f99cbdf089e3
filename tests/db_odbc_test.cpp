// What only the ODBC backend does: the connection strings it builds, the driver it picks,
// the parameter markers it writes, and its behaviour against the real driver manager and
// drivers when a connection is refused and when a statement outlives its connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/connection.h"
#include "db/odbc_connection_string.h"
#include "db/positional_sql.h"
#include "tests/support/business_db.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace nvq::db {
namespace {

using test::TempFolder;

// Tests the ODBC backend first as plain text functions, then through real connections. The text
// tests compare whole results, so order, separators and braces all count. The connection tests go
// through MakeConnection: a set of refused servers must give a usable message, and a SQLite3
// driver database is disconnected while statements on it are still alive, then opened again. They
// need a driver manager with the FreeTDS and SQLite3 drivers.
const FixedClock kNoClock(DateTime::FromParts(1899, 12, 30));
// The semicolon forces braces under both brace rules and the closing brace is where they differ:
// {Gizli;Parola}}42} by default, {Gizli;Parola}42} for FreeTds13.
const std::string kPassword = "Gizli;Parola}42";

using TScopedEnv = test::ScopedEnv;

ConnectionSettings Settings(const std::string& AServer, const std::string& ADatabase = "Magaza") {
  return test::AccountSettings(AServer, ADatabase, kPassword);
}

TEST(OdbcConnectionStringTest, ValuesAreEscapedOnlyWhereTheyMustBe) {
  // A semicolon, a brace or a leading space forces the outer braces, and inside them only the
  // closing brace is doubled. So {a} becomes {a}} and then, wrapped, {{a}}}.
  const std::pair<std::string, std::string> cases[] = {
      {"sa", "sa"},
      {"", ""},
      {"İpek Çağlar", "İpek Çağlar"},
      {"a;b", "{a;b}"},
      {"a}b", "{a}}b}"},
      {"{a}", "{{a}}}"},
      {" boşluk", "{ boşluk}"},
      {"=eşit", "=eşit"},
  };
  for (const auto& [value, escaped] : cases) EXPECT_EQ(EscapeOdbcValue(value), escaped) << value;
}

// FreeTDS 1.3 ends a braced value at the first "};" and keeps its braces single.
TEST(OdbcConnectionStringTest, FreeTds13GetsValuesInTheFormItReads) {
  // A closing brace alone does not force wrapping here. In {Parola}42;{x}} the first closing brace
  // is followed by 4, so the value runs on to the last one, which the next separator turns into
  // the ending "};".
  const std::pair<std::string, std::string> cases[] = {
      {"sa", "sa"},
      {"a;b", "{a;b}"},
      {"a}b", "a}b"},
      {"son}", "son}"},
      {"{x}y", "{{x}y}"},
      {"Parola}42;{x}", "{Parola}42;{x}}"},
      {" iki}boşluk ", "{ iki}boşluk }"},
      {"a};b", "{a}};b}"},  // unreadable for 1.3: the ODBC form, which FreeTDS 1.4 reads
  };
  for (const auto& [value, escaped] : cases)
    EXPECT_EQ(EscapeOdbcValue(value, TBraceRule::FreeTds13), escaped) << value;
  // The string ends with a semicolon, which the default rule does not add, so even a braced value
  // in last place is followed by one.
  EXPECT_EQ(SqlServerConnectionString(Settings("10.0.0.5,1433"), "FreeTDS", "", TBraceRule::FreeTds13),
            "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=Magaza;UID=sa;PWD={Gizli;Parola}42};"
            "ClientCharset=UTF-8;");
  EXPECT_EQ(OdbcServerConnectionString(Settings("odbc:Driver=FreeTDS;Server=x"), TBraceRule::FreeTds13),
            "Driver=FreeTDS;Server=x;UID=sa;PWD={Gizli;Parola}42};Database=Magaza;");
  EXPECT_TRUE(NamesFreeTdsDriver("odbc:Driver={FreeTDS};Server=x"));
  EXPECT_TRUE(NamesFreeTdsDriver("Server=x; driver = /usr/lib/odbc/libtdsodbc.so"));
  // A DSN does not tell which driver stands behind it, so the answer is no.
  EXPECT_FALSE(NamesFreeTdsDriver("odbc:DSN=erp1"));
  EXPECT_FALSE(NamesFreeTdsDriver("Driver={ODBC Driver 18 for SQL Server};Server=x"));
}

TEST(OdbcConnectionStringTest, SqlServerStringFollowsTheServerFormAndTheDriver) {
  struct Case {
    std::string server, driver, options, expected;
  };
  // The cases pass no brace rule, so FreeTDS too gets the password with its brace doubled. FreeTDS
  // takes the port as a part of its own, Microsoft's drivers keep "address,port", and a named
  // instance stays in Server for both. Extra options come last, trimmed.
  const std::string account = ";Database=Magaza;UID=sa;PWD={Gizli;Parola}}42}";
  const Case cases[] = {
      {"sunucu", "ODBC Driver 18 for SQL Server", "",
       "Driver={ODBC Driver 18 for SQL Server};Server=sunucu" + account},
      {"10.0.0.5,1433", "ODBC Driver 17 for SQL Server", "Encrypt=yes;TrustServerCertificate=yes",
       "Driver={ODBC Driver 17 for SQL Server};Server=10.0.0.5,1433" + account +
           ";Encrypt=yes;TrustServerCertificate=yes"},
      {"SUNUCU\\SQLEXPRESS", "ODBC Driver 18 for SQL Server", "",
       "Driver={ODBC Driver 18 for SQL Server};Server=SUNUCU\\SQLEXPRESS" + account},
      {"10.0.0.5, 1433", "FreeTDS", "",
       "Driver={FreeTDS};Server=10.0.0.5;Port=1433" + account + ";ClientCharset=UTF-8"},
      {"SUNUCU\\SQLEXPRESS", "FreeTDS", " Encryption=require ",
       "Driver={FreeTDS};Server=SUNUCU\\SQLEXPRESS" + account +
           ";ClientCharset=UTF-8;Encryption=require"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SqlServerConnectionString(Settings(c.server), c.driver, c.options), c.expected)
        << c.server << " / " << c.driver;
}

TEST(OdbcConnectionStringTest, OdbcServerTextIsUsedAsItStandsWithTheGivenAccount) {
  // The prefix is matched in any case and cut off, and an empty database leaves out the Database
  // part.
  ConnectionSettings settings = Settings("ODBC:DSN=erp1", "");
  EXPECT_TRUE(IsOdbcServer(settings.server));
  EXPECT_FALSE(IsOdbcServer("sunucu"));
  EXPECT_EQ(OdbcServerConnectionString(settings), "DSN=erp1;UID=sa;PWD={Gizli;Parola}}42}");
  // An empty account drops UID and PWD altogether instead of writing them empty.
  settings.login.clear();
  settings.password.clear();
  settings.database = "Magaza";
  EXPECT_EQ(OdbcServerConnectionString(settings), "DSN=erp1;Database=Magaza");
}

TEST(OdbcConnectionStringTest, DriverIsMicrosoftsNewestThenFreeTdsUnlessOneIsNamed) {
  // Driver 17 stands before 18 and FreeTDS before both, so taking the first match would give the
  // wrong answer.
  const std::vector<std::string> all = {"FreeTDS", "ODBC Driver 17 for SQL Server",
                                        "ODBC Driver 18 for SQL Server", "SQLite3"};
  EXPECT_EQ(ChooseSqlServerDriver(all, ""), "ODBC Driver 18 for SQL Server");
  EXPECT_EQ(ChooseSqlServerDriver({"FreeTDS", "ODBC Driver 17 for SQL Server"}, ""),
            "ODBC Driver 17 for SQL Server");
  EXPECT_EQ(ChooseSqlServerDriver({"SQLite3", "FreeTDS"}, ""), "FreeTDS");
  // A named driver is returned without being looked up in the list, so a wrong name shows only
  // when connecting.
  EXPECT_EQ(ChooseSqlServerDriver(all, "Benim Sürücüm"), "Benim Sürücüm");
  EXPECT_THROW(ChooseSqlServerDriver({"SQLite3"}, ""), DatabaseError);
}

TEST(PositionalSqlTest, NamedParametersBecomeMarkersOutsideQuotesAndComments) {
  struct Case {
    std::string named, positional;
    std::vector<std::string> names;
  };
  // The names follow the order of the markers, and repeats are kept: id and ID give two entries
  // for two markers. A doubled quote stays inside its literal, a double colon is a cast, and a
  // name cannot begin with a digit.
  const Case cases[] = {
      {"SELECT * FROM t WHERE a = :a AND b > :b_2", "SELECT * FROM t WHERE a = ? AND b > ?",
       {"a", "b_2"}},
      {"UPDATE t SET x = :x WHERE id = :id OR parent = :ID",
       "UPDATE t SET x = ? WHERE id = ? OR parent = ?", {"x", "id", "ID"}},
      {"SELECT ':yok', \"a:b\", [c:d] FROM t -- :yorum\nWHERE e = :e /* :f */",
       "SELECT ':yok', \"a:b\", [c:d] FROM t -- :yorum\nWHERE e = ? /* :f */", {"e"}},
      {"SELECT 'it''s :x' AS a, :y", "SELECT 'it''s :x' AS a, ?", {"y"}},
      {"SELECT x::int, CONVERT(char(1), :c), '12:30' FROM t",
       "SELECT x::int, CONVERT(char(1), ?), '12:30' FROM t", {"c"}},
      {"SELECT 1 WHERE a = :1", "SELECT 1 WHERE a = :1", {}},
  };
  for (const auto& c : cases) {
    const PositionalSql result = ToPositionalSql(c.named);
    EXPECT_EQ(result.sql, c.positional);
    EXPECT_EQ(result.names, c.names) << c.named;
  }
  // A question mark already in the text could not be told from a written marker and would shift
  // every value after it.
  EXPECT_THROW(ToPositionalSql("SELECT * FROM t WHERE a = ?"), DatabaseError);
  // Names match in any case, and a repeated name gives its value again: b, A, b yields 2, 1, 2.
  EXPECT_EQ(ValuesInOrder({"b", "A", "b"}, {{"a", int64_t{1}}, {"B", int64_t{2}}}),
            (std::vector<Value>{int64_t{2}, int64_t{1}, int64_t{2}}));
  EXPECT_THROW(ValuesInOrder({"yok"}, {{"a", int64_t{1}}}), DatabaseError);
}

// Anything but a DatabaseError passes through to the test. An unexpected success is recorded
// without stopping the test, and the empty text returned then fails the caller's prefix check as
// well.
std::string ConnectError(const ConnectionSettings& ASettings) {
  auto connection = MakeConnection(ASettings, kNoClock);
  try {
    connection->Connect();
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(connection->Connected());
    EXPECT_THROW(connection->Query("SELECT 1"), DatabaseError);
    return error.what();
  }
  ADD_FAILURE() << "Connect succeeded for " << ASettings.server;
  return "";
}

// Refusals carry the driver's reason and never the password or the connection string.
TEST(OdbcBackendTest, RefusedConnectionsSayWhyWithoutThePassword) {
  const TScopedEnv timeout("NVQ_ODBC_LOGIN_TIMEOUT", "3");
  struct Case {
    std::string server;
    const char* driver;  // NVQ_ODBC_DRIVER
    std::string expected;
  };
  // With an "odbc:" server the message names only a data source, because that text can hold a
  // password itself, as the third case does.
  const Case cases[] = {
      // Nothing listens on port 1: FreeTDS, the driver installed here, cannot connect.
      {"127.0.0.1,1", nullptr, "Bağlantı kurulamadı (127.0.0.1,1, Magaza)"},
      {"sunucu", "Yok Sürücü", "Bağlantı kurulamadı (sunucu, Magaza)"},
      {"odbc:Driver={Yok};PWD=" + EscapeOdbcValue(kPassword), nullptr,
       "Bağlantı kurulamadı (ODBC veri kaynağı)"},
      {"odbc:DSN=tanimsiz_kaynak", nullptr, "Bağlantı kurulamadı (ODBC veri kaynağı)"},
  };
  for (const auto& c : cases) {
    const TScopedEnv driver("NVQ_ODBC_DRIVER", c.driver);
    const std::string error = ConnectError(Settings(c.server));
    // Finding the text at position 0 makes this a starts-with check.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    // ODBC diagnostics begin with bracketed component names, so a bracket shows that the driver's
    // reason was passed on.
    EXPECT_NE(error.find("]"), std::string::npos) << "no driver diagnostics: " << error;
    // This part of the password stands before its first special character, so it is found however
    // the rest was escaped.
    EXPECT_EQ(error.find("Gizli"), std::string::npos) << error;
    EXPECT_EQ(error.find("PWD"), std::string::npos) << error;
  }
}

// Names of the files this process holds open.
std::vector<std::string> OpenFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A descriptor can be gone between listing and reading, so a failed read skips the entry
    // instead of throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) files.push_back(target.string());
  }
  return files;
}

TEST(OdbcBackendTest, StatementOutlivingItsConnectionFailsCleanly) {
  TempFolder folder;
  test::CreateDatabase(folder.File("firma.db"), {});
  ConnectionSettings settings;
  settings.server = "odbc:Driver=SQLite3;Database=" + folder.File("firma.db");
  auto connection = MakeConnection(settings, kNoClock);
  connection->Connect();
  connection->Execute("CREATE TABLE t (x INTEGER)");
  auto statement = connection->Prepare("INSERT INTO t (x) VALUES (:x)");
  auto insert = connection->PrepareInsert("t", {"x"}, "rowid");
  // The first row of an empty table gets rowid 1, whatever value it holds.
  EXPECT_EQ(insert->Insert({int64_t{7}}), 1);
  auto query = connection->Prepare("SELECT x FROM t WHERE x > :x");
  // All three statements are still alive here, and the one in query has never run.
  connection->Disconnect();
  // Disconnecting really closed the database, statements still alive or not.
  for (const auto& file : OpenFiles())
    EXPECT_EQ(file.find(folder.File("firma.db")), std::string::npos) << file;
  EXPECT_THROW(statement->Execute({{"x", int64_t{1}}}), DatabaseError);
  EXPECT_THROW(insert->Insert({int64_t{1}}), DatabaseError);
  // Destroying statements after their connection has closed must work too. The one in query is
  // kept across the reconnect and goes at the end of the test, before the connection does.
  statement.reset();
  insert.reset();
  connection->Connect();
  // Only the row inserted before the disconnect counts; the two refused calls left nothing behind.
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM t").AsInteger("n"), 1);
  // The dialect follows the database behind the driver, so SQLite reached over ODBC still gets
  // SQLite's expression.
  EXPECT_EQ(connection->SqlDialect().ServerNow().rfind("strftime(", 0), 0u);
}

}  // namespace
}  // namespace nvq::db
