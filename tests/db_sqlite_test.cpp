// What only the embedded backend does: where its files are, what it refuses to open, the
// connection set-up it makes, and that the schema files build a business database.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>

#include "db/connection.h"
#include "db/sqlite_connection.h"
#include "tests/support/business_db.h"
#include "tests/support/temp_folder.h"

namespace nvq::db {
namespace {

using test::FileExists;
using test::TempFolder;

// Runs the embedded SQLite backend against database files in temporary folders. Most tests create
// a file, build settings whose server is "sqlite:" plus a folder and whose database is the file
// name without ".db", connect, and check the results or the DatabaseError. The file has to be
// there before Connect, which does not create one. Tests of refused connections get their message
// through ConnectError, and the schema test reads its tables back through TableNames.
const FixedClock kServerClock(DateTime::FromParts(2024, 3, 10, 14, 5));
// Has nothing that needs escaping, so a leak would show it letter for letter.
const std::string kPassword = "Gizli-Parola-42";

ConnectionSettings Settings(const std::string& AServer, const std::string& ADatabase,
                            const std::string& ABaseFolder = "") {
  ConnectionSettings settings = test::AccountSettings(AServer, ADatabase, kPassword);
  // Relative "sqlite:" folders are resolved from this folder; when it is empty they are refused.
  settings.baseFolder = ABaseFolder;
  return settings;
}

// The error text of a Connect that must fail.
std::string ConnectError(const ConnectionSettings& ASettings) {
  auto connection = MakeConnection(ASettings, kServerClock);
  try {
    connection->Connect();
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(connection->Connected());
    return error.what();
  }
  // This is what marks an unexpected success: the empty text returned below would satisfy a check
  // that only looks for the absence of the password.
  ADD_FAILURE() << "Connect succeeded for " << ASettings.server << " / " << ASettings.database;
  return "";
}

TEST(SqliteBackendTest, MissingFileFailsAndIsNotCreated) {
  TempFolder folder;
  const std::string error = ConnectError(Settings("sqlite:" + folder.Path(), "Yok"));
  EXPECT_NE(error.find("Yok.db"), std::string::npos) << error;
  // SQLite's plain open creates a missing file, so a good error message alone would not prove that
  // nothing was left on disk.
  EXPECT_FALSE(FileExists(folder.File("Yok.db")));
}

TEST(SqliteBackendTest, FileThatIsNoDatabaseFailsAtConnect) {
  TempFolder folder;
  // SQLite reads a file's header only on first access, so opening this text file succeeds by
  // itself. Connect has to touch the content for the error to come there and not at the first
  // query.
  test::WriteFile(folder.File("Bozuk.db"), "bu bir veri tabanı değil, yalnızca metin");
  EXPECT_NE(ConnectError(Settings("sqlite:" + folder.Path(), "Bozuk")), "");
}

TEST(SqliteBackendTest, RelativeFolderIsTakenFromTheSettingsFolder) {
  TempFolder base;
  std::filesystem::create_directory(base.File("veri"));
  test::CreateDatabase(base.File("veri/Magaza.db"), {"system.sql"});
  auto connection =
      MakeConnection(Settings("sqlite:veri", "Magaza", base.Path()), kServerClock);
  connection->Connect();
  EXPECT_TRUE(connection->Connected());
  // The query would throw if the table were missing, so a count of 0 also shows that the prepared
  // file was the one opened.
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbQZNListe").AsInteger("n"), 0);
  connection->Disconnect();
  EXPECT_FALSE(connection->Connected());

  // Without a settings folder a relative folder has no meaning (the working folder plays no part).
  EXPECT_NE(ConnectError(Settings("sqlite:veri", "Magaza")), "");
}

TEST(SqliteBackendTest, RefusesDatabaseNamesThatLeaveTheFolder) {
  TempFolder base;
  std::filesystem::create_directory(base.File("veri"));
  std::filesystem::create_directory(base.File("veri/alt"));
  // Files the names below would reach if they were taken as paths.
  test::CreateDatabase(base.File("Kontrol.db"), {"control.sql"});
  test::CreateDatabase(base.File("veri/alt/Magaza.db"), {"system.sql"});
  // The check on the message matters as much as the failure: a name has to be refused as a name,
  // not merely lead to a file that cannot be opened.
  for (const std::string name : {"../Kontrol", "alt/Magaza", "/etc/passwd", "", ".."}) {
    const std::string error = ConnectError(Settings("sqlite:veri", name, base.Path()));
    EXPECT_NE(error.find("Geçersiz SQLite veri tabanı adı"), std::string::npos)
        << "'" << name << "': " << error;
  }
}

TEST(SqliteBackendTest, PasswordNeverAppearsInAnErrorText) {
  TempFolder folder;
  // Three different refusals: a missing file, a bad name, and a relative folder with no settings
  // folder to start from.
  const ConnectionSettings failing[] = {
      Settings("sqlite:" + folder.Path(), "Yok"),
      Settings("sqlite:" + folder.Path(), "../Kontrol"),
      Settings("sqlite:göreli", "Yok"),
  };
  for (const auto& settings : failing) {
    const std::string error = ConnectError(settings);
    EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
  }
}

TEST(SqliteBackendTest, ConnectionUsesWalForeignKeysAndRefusesMultipleStatements) {
  TempFolder folder;
  test::CreateDatabase(folder.File("Magaza.db"), {});
  // The server prefix is accepted in any case.
  auto connection = MakeConnection(Settings("SQLite:" + folder.Path(), "Magaza"), kServerClock);
  connection->Connect();
  EXPECT_EQ(connection->Query("PRAGMA journal_mode").AsString("journal_mode"), "wal");
  // WAL mode is stored in the database file, but foreign key checking belongs to the connection
  // and has to be switched on at every Connect.
  EXPECT_EQ(connection->Query("PRAGMA foreign_keys").AsInteger("foreign_keys"), 1);
  // SQLite compiles one statement at a time and hands back the rest of the text. Without a check
  // for that rest, table a would be created and b silently forgotten.
  EXPECT_THROW(connection->Execute("CREATE TABLE a (x); CREATE TABLE b (y)"), DatabaseError);
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM sqlite_master").AsInteger("n"), 0);
  // A text with nothing but a comment compiles to no statement at all, and that has to be an error
  // instead of a success that did nothing.
  EXPECT_THROW(connection->Execute("  -- yalnızca açıklama"), DatabaseError);
}

// Every form the engine binds counts as a marker of a verbatim text, not only ":name".
TEST(SqliteBackendTest, VerbatimTextRefusesEveryParameterFormOfTheEngine) {
  TempFolder folder;
  test::CreateDatabase(folder.File("Magaza.db"), {});
  auto connection = MakeConnection(Settings("sqlite:" + folder.Path(), "Magaza"), kServerClock);
  connection->Connect();
  // SQLite treats a parameter without a value as NULL, so each of these would run, compare 1 with
  // NULL and quietly return no row.
  for (const char* marker : {"@no", "$no", "?2"}) {
    try {
      connection->QueryVerbatim(std::string("SELECT 1 AS bir WHERE 1 = ") + marker);
      ADD_FAILURE() << "ran with " << marker;
    } catch (const DatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("parametre var: ") + marker),
                std::string::npos)
          << error.what();
    }
  }
  // The refusals leave the connection usable.
  EXPECT_EQ(connection->QueryVerbatim("SELECT 1 AS bir").AsInteger("bir"), 1);
}

TEST(SqliteBackendTest, StatementOutlivingItsConnectionFailsCleanly) {
  TempFolder folder;
  test::CreateDatabase(folder.File("Magaza.db"), {"system.sql"});
  auto connection = MakeConnection(Settings("sqlite:" + folder.Path(), "Magaza"), kServerClock);
  connection->Connect();
  auto statement = connection->Prepare("DELETE FROM tbQZNListe WHERE id = :id");
  connection->Disconnect();
  // The statement's database is closed by now, so the call has to end in a DatabaseError and not
  // reach the engine through a dead handle.
  EXPECT_THROW(statement->Execute({{"id", int64_t{1}}}), DatabaseError);
  EXPECT_THROW(connection->Query("SELECT 1"), DatabaseError);
}

// The connection keeps the texts it runs compiled: a kept one must still see what another
// connection changed in the schema, start clean after a failed run, and go with a reconnect.
TEST(SqliteBackendTest, KeptStatementsFollowSchemaChangesFailuresAndReconnects) {
  TempFolder folder;
  test::CreateDatabase(folder.File("Magaza.db"), {});
  const ConnectionSettings settings = Settings("sqlite:" + folder.Path(), "Magaza");
  auto connection = MakeConnection(settings, kServerClock);
  connection->Connect();
  connection->Execute("CREATE TABLE t (x INTEGER PRIMARY KEY)");
  const std::string insert = "INSERT INTO t (x) VALUES (:x)";
  const std::string all = "SELECT * FROM t ORDER BY x";
  connection->Execute(insert, {{"x", int64_t{1}}});
  // This first run fixes the text's compiled form with one column, which the widened table below
  // then makes out of date.
  EXPECT_EQ(connection->Query(all).Columns(), std::vector<std::string>{"x"});

  auto other = MakeConnection(settings, kServerClock);
  other->Connect();
  other->Execute("ALTER TABLE t ADD COLUMN ad TEXT DEFAULT 'yeni'");
  ResultSet widened = connection->Query(all);
  // SQLite recompiles an outdated statement when it is first stepped, so column names read before
  // that step would still be x alone.
  EXPECT_EQ(widened.Columns(), (std::vector<std::string>{"x", "ad"}));
  EXPECT_EQ(widened.AsString("ad"), "yeni");

  // Key 1 is taken, so this run fails. The next one uses the same text with key 2 and returns 1,
  // the number of rows written, which shows that neither the error nor the old value stuck to the
  // statement.
  EXPECT_THROW(connection->Execute(insert, {{"x", int64_t{1}}}), DatabaseError);
  EXPECT_EQ(connection->Execute(insert, {{"x", int64_t{2}}}), 1);

  // More texts than a connection keeps: each still runs, the first one again too.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(connection->Query("SELECT " + std::to_string(i) + " AS n").AsInteger("n"), i);
  // Rows 1 and 2; the refused duplicate added none.
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM t").AsInteger("n"), 2);

  // Compiled statements belong to the handle that closes here, so the same texts have to be
  // compiled again after Connect.
  connection->Disconnect();
  connection->Connect();
  EXPECT_EQ(connection->Execute(insert, {{"x", int64_t{3}}}), 1);
  EXPECT_EQ(connection->Query(all).Columns(), (std::vector<std::string>{"x", "ad"}));
}

std::vector<std::string> TableNames(const std::string& APath) {
  const std::filesystem::path path(APath);
  // The backend adds ".db" itself, so the path is split into folder and bare name; a file with
  // another extension would not be found.
  auto connection = MakeConnection(
      Settings("sqlite:" + path.parent_path().string(), path.stem().string()), kServerClock);
  connection->Connect();
  // The fixed order lets two lists be compared directly.
  ResultSet rs = connection->Query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'tb%' ORDER BY name");
  std::vector<std::string> names;
  for (; !rs.Eof(); rs.Next()) names.push_back(rs.AsString("name"));
  return names;
}

TEST(SqliteBackendTest, SchemaFilesApplyTwiceInAnyOrder) {
  // Has to start sorted: next_permutation stops after the last order in sequence, so only from the
  // first one does the loop go through all 3! = 6.
  std::vector<std::string> files = {"control.sql", "erp.sql", "system.sql"};
  std::vector<std::string> expected;
  do {
    TempFolder folder;
    const std::string path = folder.File("Magaza.db");
    test::CreateDatabase(path, files);
    // The second run meets tables that already exist and has to leave the same set.
    test::CreateDatabase(path, files);
    const auto tables = TableNames(path);
    // The first order supplies the list that the others are compared with. A table missing from
    // every order would go unnoticed that way, hence the check by name after the loop.
    if (expected.empty()) expected = tables;
    EXPECT_EQ(tables, expected);
  } while (std::next_permutation(files.begin(), files.end()));
  for (const char* table :
       {"tbQZNVeriTabani", "tbQZNListe", "tbQZNSonKontrol", "tbQZNSMSAyarlari", "tbQZNAlisVeris",
        "tbQZNAlisverisGonderilen", "tbQZNOnOdemeliSiparis", "tbQZNOnOdemeliSiparisGonderilen",
        "tbQZNPerakende", "tbQZNYetkiliKullanici", "tbQZNYetkiliKullaniciDepo", "tbQZNOzelGun",
        "tbQZNTaksit", "tbQZNGecikmisOdeme", "tbQZNSorguListesi", "tbMusteri", "tbMusteriCocugu",
        "tbMusteriKefil1", "tbMusteriKefil2", "tbAlisVeris", "tbAlisverisSiparis", "tbDepo",
        "tbDepoTipi", "tbKasiyer", "tbTaksit", "tbOdeme"})
    EXPECT_NE(std::find(expected.begin(), expected.end(), table), expected.end()) << table;
}

}  // namespace
}  // namespace nvq::db

namespace nvq::db {
namespace {

// Under tr_TR the C library writes and reads numbers with a decimal comma; stored amounts
// must read the same whatever locale the program runs under.
TEST(SqliteBackendTest, AmountsReadTheSameUnderATurkishLocale) {
  test::TempFolder folder;
  test::CreateDatabase(folder.File("firma.db"), {});
  auto connection = MakeConnection(db::SqliteSettings(folder.Path(), "firma"), kServerClock);
  connection->Connect();
  connection->Execute("CREATE TABLE t (tutar NUMERIC)");
  connection->Execute("INSERT INTO t VALUES (1249.9), (:m)", {{"m", *Money::Parse("0.0001")}});
  // The locale holds for the whole process. It is changed after the inserts, so only reading takes
  // place under the decimal comma.
  const char* turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8");
  // When setlocale returns null the locale is unchanged, so leaving the test here needs no
  // restoring.
  ASSERT_NE(turkish, nullptr) << "tr_TR.UTF-8 locale missing (scripts/install-deps.sh makes it)";
  ResultSet rows = connection->Query("SELECT tutar FROM t ORDER BY rowid");
  // Converted before the locale is set back, since this is where a comma would do harm: a C
  // library parse of "1249.9" would stop at the point and give 1249.
  const Money first = rows.AsMoney("tutar");
  rows.Next();
  const Money second = rows.AsMoney("tutar");
  std::setlocale(LC_ALL, "C");
  // Money prints four decimals, so 1249.9 gains three zeros, and 0.0001 is the smallest amount
  // that still shows.
  EXPECT_EQ(first.ToString(), "1249.9000");
  EXPECT_EQ(second.ToString(), "0.0001");
}

}  // namespace
}  // namespace nvq::db
