// Transactions, savepoints and the unit-of-work writer, on every backend that runs here (and
// SQL Server with NVQ_TEST_MSSQL): a unit is written whole or not at all, a failing unit is
// rolled back alone, and a database that cannot take work ends the batch with nothing of it
// written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "db/unit_of_work.h"
#include "tests/support/business_db.h"
#include "tests/support/db_backends.h"
#include "tests/support/mssql_scratch.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace nvq::db {
namespace {

using test::TBackend;

constexpr const char* kInsertMessage = "INSERT INTO tbMesaj (metin) VALUES (:metin)";
constexpr const char* kInsertHandled = "INSERT INTO tbIslenen (kaynak) VALUES (:kaynak)";

class UnitOfWorkTest : public ::testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    test::CreateDatabase(Path(), {});
    if (!GetParam().sqlServer)
      test::RunSql(Path(),
                   "CREATE TABLE tbMesaj (id INTEGER PRIMARY KEY AUTOINCREMENT, metin TEXT NOT NULL);"
                   "CREATE TABLE tbIslenen (kaynak INTEGER NOT NULL UNIQUE);");
    connection = GetParam().make(folder.Path(), "deneme", serverClock);
    connection->Connect();
    if (GetParam().sqlServer) {
      test::DropMssqlTables(*connection, kTables);
      connection->Execute("CREATE TABLE tbMesaj (id int IDENTITY(1,1) PRIMARY KEY, metin nvarchar(max) NOT NULL)");
      connection->Execute("CREATE TABLE tbIslenen (kaynak int NOT NULL UNIQUE)");
    }
  }

  void TearDown() override {
    if (GetParam().sqlServer && connection->Connected()) test::DropMssqlTables(*connection, kTables);
  }

  inline static const std::vector<std::string> kTables = {"tbMesaj", "tbIslenen"};

  std::string Path() const { return folder.File("deneme.db"); }

  int64_t Count(const std::string& ATable) {
    return connection->Query("SELECT COUNT(*) AS n FROM " + ATable).AsInteger("n");
  }

  // A queued message and its handled record; a NULL text makes the first write fail.
  static TUnitOfWork MessageUnit(int64_t ASource, Value AText) {
    TUnitOfWork unit("kaynak " + std::to_string(ASource), ASource);
    unit.Write(kInsertMessage, {{"metin", std::move(AText)}});
    unit.Write(kInsertHandled, {{"kaynak", ASource}});
    return unit;
  }

  TUnitWriter::TFailureHandler RecordFailures() {
    return [this](const TUnitOfWork& AUnit, const DatabaseError& AError) {
      failedKeys.push_back(AUnit.Key());
      EXPECT_FALSE(AError.EndsDatabaseWork()) << AError.what();
    };
  }

  test::TempFolder folder;
  FixedClock serverClock{DateTime::FromParts(2024, 3, 10, 14, 5, 30)};
  std::unique_ptr<Connection> connection;
  std::vector<int64_t> failedKeys;
};

TEST_P(UnitOfWorkTest, TransactionKeepsWorkOnlyWhenCommitted) {
  {
    Transaction transaction(*connection);
    EXPECT_TRUE(connection->InTransaction());
    connection->Execute(kInsertMessage, {{"metin", std::string("geri alınır")}});
    EXPECT_THROW(connection->BeginTransaction(), DatabaseError);
  }
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(Count("tbMesaj"), 0);

  Transaction transaction(*connection);
  connection->Execute(kInsertMessage, {{"metin", std::string("kalır")}});
  transaction.Commit();
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(Count("tbMesaj"), 1);
}

TEST_P(UnitOfWorkTest, SavepointUndoesOnlyTheWorkAfterIt) {
  Transaction transaction(*connection);
  connection->Execute(kInsertHandled, {{"kaynak", int64_t{1}}});
  connection->Savepoint("birim");
  connection->Execute(kInsertHandled, {{"kaynak", int64_t{2}}});
  connection->RollbackToSavepoint("birim");
  connection->ReleaseSavepoint("birim");
  transaction.Commit();
  EXPECT_EQ(connection->Query("SELECT kaynak FROM tbIslenen").AsInteger("kaynak"), 1);
  EXPECT_EQ(Count("tbIslenen"), 1);
  EXPECT_THROW(connection->Savepoint("x; DROP TABLE tbIslenen"), DatabaseError);
}

TEST_P(UnitOfWorkTest, AFailingUnitIsRolledBackAloneAndTheOthersCommit) {
  TUnitWriter writer(*connection, RecordFailures());
  writer.Add(MessageUnit(1, std::string("bir")));
  writer.Add(MessageUnit(2, Value()));  // its message fails, so its handled record must not stay
  writer.Add(MessageUnit(3, std::string("üç")));
  writer.Flush();

  EXPECT_EQ(failedKeys, std::vector<int64_t>{2});
  EXPECT_EQ(writer.Written(), 2u);
  EXPECT_EQ(Count("tbMesaj"), 2);
  EXPECT_EQ(Count("tbIslenen"), 2);
  EXPECT_EQ(Count("tbIslenen WHERE kaynak = 2"), 0);
  EXPECT_FALSE(connection->InTransaction());
}

// A unit whose handled record is already there (another runner did the work first) is rolled
// back whole and counted as done: its message stays unwritten, and it is no failure.
TEST_P(UnitOfWorkTest, AUnitWhoseHandledRecordExistsIsRolledBackAsAlreadyDone) {
  connection->Execute(kInsertHandled, {{"kaynak", int64_t{2}}});
  TUnitWriter writer(*connection, RecordFailures());
  for (const int64_t source : {1, 2, 3}) writer.Add(MessageUnit(source, "metin " + std::to_string(source)));
  writer.Add(MessageUnit(4, Value()));  // a failure of its own stays a failure
  writer.Flush();

  EXPECT_EQ(failedKeys, std::vector<int64_t>{4});
  EXPECT_EQ(writer.Written(), 2u);
  EXPECT_EQ(writer.AlreadyDone(), 1u);
  EXPECT_EQ(Count("tbMesaj"), 2);
  EXPECT_EQ(Count("tbMesaj WHERE metin = 'metin 2'"), 0);
  EXPECT_EQ(Count("tbIslenen"), 3);
}

// A row refused because its key is already there says so, on every backend and however it was
// sent; other refusals do not.
TEST_P(UnitOfWorkTest, AKeyAlreadyThereIsToldFromOtherRefusals) {
  connection->Execute(kInsertHandled, {{"kaynak", int64_t{1}}});
  connection->Execute(kInsertMessage, {{"metin", std::string("bir")}});
  struct Case {
    const char* name;
    std::function<void()> write;
    bool uniqueKey;
    bool embeddedOnly;  // an IDENTITY column of SQL Server takes no key from outside
  };
  const std::vector<Case> cases = {
      {"unique key", [&] { connection->Execute(kInsertHandled, {{"kaynak", int64_t{1}}}); }, true, false},
      {"unique key, second of prepared rows",
       [&] {
         connection->Prepare(kInsertHandled)->ExecuteRows({{{"kaynak", int64_t{5}}}, {{"kaynak", int64_t{1}}}});
       },
       true, false},
      {"primary key", [&] { connection->Execute("INSERT INTO tbMesaj (id, metin) VALUES (1, 'iki')"); }, true,
       true},
      {"not null", [&] { connection->Execute(kInsertMessage, {{"metin", Value()}}); }, false, false},
  };
  for (const Case& c : cases) {
    if (c.embeddedOnly && GetParam().sqlServer) continue;
    Transaction transaction(*connection);
    try {
      c.write();
      ADD_FAILURE() << c.name << ": the row was taken";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.IsUniqueKeyViolation(), c.uniqueKey) << c.name << ": " << error.what();
      EXPECT_FALSE(error.EndsDatabaseWork()) << c.name << ": " << error.what();
    }
  }
}

TEST_P(UnitOfWorkTest, FullBatchesAreWrittenAsTheyFillAndTheRestOnlyByFlush) {
  {
    TUnitWriter writer(*connection, RecordFailures(), {3, std::chrono::hours(1)});
    for (int64_t source = 1; source <= 7; ++source)
      writer.Add(MessageUnit(source, std::string("metin")));
    EXPECT_EQ(writer.Written(), 6u);
    EXPECT_EQ(Count("tbIslenen"), 6);
  }  // the seventh was never flushed: dropped whole, not half written
  EXPECT_EQ(Count("tbMesaj"), 6);
  EXPECT_EQ(Count("tbIslenen"), 6);
  EXPECT_TRUE(failedKeys.empty());
}

// Another session holds the write lock: SQLite's busy wait, or SQL Server's statement
// time-out, ends the batch as an error of the database.
TEST_P(UnitOfWorkTest, ALockedDatabaseEndsTheBatchWithNothingWritten) {
  const test::ScopedEnv timeout("NVQ_ODBC_QUERY_TIMEOUT", "2");
  sqlite3* other = nullptr;
  std::unique_ptr<Connection> otherServer;
  if (GetParam().sqlServer) {
    connection->Disconnect();
    connection->Connect();  // takes the short time-out
    otherServer = GetParam().make(folder.Path(), "deneme", serverClock);
    otherServer->Connect();
    otherServer->BeginTransaction();
    otherServer->Query("SELECT COUNT(*) AS n FROM tbMesaj WITH (TABLOCKX, HOLDLOCK)");
  } else {
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }

  TUnitWriter writer(*connection, RecordFailures());
  writer.Add(MessageUnit(1, std::string("bir")));
  writer.Add(MessageUnit(2, std::string("iki")));
  try {
    writer.Flush();
    ADD_FAILURE() << "a locked database must end the batch";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
  }
  if (otherServer) {
    otherServer->Rollback();
    otherServer.reset();
  } else {
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }

  EXPECT_TRUE(failedKeys.empty());
  EXPECT_EQ(Count("tbMesaj"), 0);
  EXPECT_EQ(Count("tbIslenen"), 0);
  writer.Flush();  // the batch is gone: nothing is written twice later
  EXPECT_EQ(Count("tbMesaj"), 0);
}

// A unit too large to hold goes to the database a slice at a time, and still stays only whole.
TEST_P(UnitOfWorkTest, AStreamedUnitStaysOnlyWhenCommittedWhole) {
  constexpr int64_t kRows = 2'500;  // more than one slice
  {
    TStreamedUnit unit(*connection);
    for (int64_t i = 1; i <= kRows; ++i) unit.Write(kInsertHandled, {{"kaynak", i}});
  }  // never committed
  EXPECT_EQ(Count("tbIslenen"), 0);

  {
    TStreamedUnit unit(*connection);
    for (int64_t i = 1; i <= kRows; ++i) unit.Write(kInsertHandled, {{"kaynak", i}});
    unit.Write(kInsertHandled, {{"kaynak", int64_t{7}}});  // a duplicate the table refuses
    EXPECT_THROW(unit.Commit(), DatabaseError);
    EXPECT_THROW(unit.Write(kInsertHandled, {{"kaynak", int64_t{0}}}), DatabaseError);
  }
  EXPECT_EQ(Count("tbIslenen"), 0);
  EXPECT_FALSE(connection->InTransaction());

  TStreamedUnit unit(*connection);
  for (int64_t i = 1; i <= kRows; ++i) unit.Write(kInsertHandled, {{"kaynak", i}});
  unit.Write(kInsertMessage, {{"metin", std::string("son")}});
  unit.Commit();
  EXPECT_EQ(Count("tbIslenen"), kRows);
  EXPECT_EQ(Count("tbMesaj"), 1);
}

// SQL Server ends a whole transaction on some errors, so that rolling back to the savepoint
// fails. The embedded engine never does; this connection plays it by rolling back for real.
class TDoomingConnection final : public Connection {
 public:
  explicit TDoomingConnection(Connection& AInner) : FInner(AInner) {}
  void Connect() override { FInner.Connect(); }
  void Disconnect() override { FInner.Disconnect(); }
  bool Connected() const override { return FInner.Connected(); }
  int64_t Execute(const std::string& ASql, const Params& AParams) override {
    if (ASql.rfind("ROLLBACK TO", 0) == 0) {
      FInner.Rollback();
      throw DatabaseError("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION");
    }
    return FInner.Execute(ASql, AParams);
  }
  ResultSet Query(const std::string& ASql, const Params& AParams) override {
    return FInner.Query(ASql, AParams);
  }
  std::unique_ptr<Statement> Prepare(const std::string& ASql) override {
    return FInner.Prepare(ASql);
  }
  std::unique_ptr<InsertStatement> PrepareInsert(const std::string& ATable,
                                                 const std::vector<std::string>& AColumns,
                                                 const std::string& AKeyColumn) override {
    return FInner.PrepareInsert(ATable, AColumns, AKeyColumn);
  }
  const Dialect& SqlDialect() const override { return FInner.SqlDialect(); }
  void BeginTransaction() override { FInner.BeginTransaction(); }
  void Commit() override { FInner.Commit(); }
  void Rollback() noexcept override { FInner.Rollback(); }
  bool InTransaction() const override { return FInner.InTransaction(); }

 private:
  Connection& FInner;
};

// The writer's own handling; one backend shows it.
class DoomedTransactionTest : public UnitOfWorkTest {};

TEST_P(DoomedTransactionTest, AUnitThatEndsTheWholeTransactionLeavesTheOthersWritten) {
  TDoomingConnection dooming(*connection);
  TUnitWriter writer(dooming, RecordFailures());
  writer.Add(MessageUnit(1, std::string("bir")));
  writer.Add(MessageUnit(2, Value()));
  writer.Add(MessageUnit(3, std::string("üç")));
  writer.Add(MessageUnit(4, Value()));
  writer.Flush();

  EXPECT_EQ(failedKeys, (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(writer.Written(), 2u);
  EXPECT_EQ(Count("tbMesaj"), 2);
  EXPECT_EQ(connection->Query("SELECT group_concat(kaynak) AS k FROM tbIslenen").AsString("k"),
            "1,3");
}

// Units made one after another share their statement texts; each write keeps the parameters
// it was given, whatever other writes of the same text named.
TEST(UnitOfWorkTexts, EachWriteKeepsItsOwnParameters) {
  const std::string sql = "UPDATE t SET a = :a WHERE :b IS NULL OR b = :b";
  TUnitOfWork first, second, third;
  first.Write(sql, {{"a", int64_t{1}}, {"b", int64_t{2}}});
  second.Write(sql, {{"a", int64_t{3}}});
  third.Write(sql, {{"b", int64_t{6}}, {"a", int64_t{5}}});
  third.Write(sql, {{"a", int64_t{7}}, {"b", int64_t{8}}});
  const auto names = [&sql](const TUnitOfWork& AUnit) {
    std::vector<std::string> written;
    for (const auto& [text, params] : AUnit.Writes()) {
      EXPECT_EQ(text, sql);
      for (const Param& param : params)
        written.push_back(param.name + "=" + std::to_string(std::get<int64_t>(param.value)));
    }
    return written;
  };
  EXPECT_EQ(names(first), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(names(second), (std::vector<std::string>{"a=3"}));
  EXPECT_EQ(names(third), (std::vector<std::string>{"b=6", "a=5", "a=7", "b=8"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, UnitOfWorkTest, ::testing::ValuesIn(test::ContractBackends()),
                         test::TBackendName());
INSTANTIATE_TEST_SUITE_P(Embedded, DoomedTransactionTest,
                         ::testing::Values(test::NativeSqliteBackend()), test::TBackendName());

}  // namespace
}  // namespace nvq::db
