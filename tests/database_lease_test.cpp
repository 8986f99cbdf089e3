// The lease on a business database, how long it lasts, and the program-schema step that makes
// its table, on SQLite files through the embedded backend and through the SQLite ODBC driver:
// who may take a lease (judged by the server's clock and by whether its holder's process still
// runs), that renewal keeps a live holder's lease, that a holder who lost it can commit nothing
// more, and that the step upgrades an old database once and then costs one query.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "db/sqlite_connection.h"
#include "dispatcher/database_lease.h"
#include "dispatcher/leased_connection.h"
#include "dispatcher/lease_settings.h"
#include "dispatcher/program_schema.h"
#include "dispatcher/worker_settings.h"
#include "platform/process_identity.h"
#include "tests/support/business_db.h"
#include "tests/support/db_backends.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

using namespace std::chrono_literals;

// A server clock the test moves while a keeper thread reads it.
class TMovingClock final : public Clock {
 public:
  explicit TMovingClock(DateTime AStart) : FMs(AStart.UnixMilliseconds()) {}
  DateTime Now() const override { return DateTime::FromUnixMilliseconds(FMs); }
  void Set(DateTime ANow) { FMs = ANow.UnixMilliseconds(); }
  void Advance(std::chrono::milliseconds AStep) { FMs += AStep.count(); }

 private:
  std::atomic<int64_t> FMs;
};

// Counts what is sent through it.
class TCountingConnection final : public db::Connection {
 public:
  explicit TCountingConnection(db::Connection& AInner) : FInner(AInner) {}
  void Connect() override { FInner.Connect(); }
  void Disconnect() override { FInner.Disconnect(); }
  bool Connected() const override { return FInner.Connected(); }
  int64_t Execute(const std::string& ASql, const db::Params& AParams) override {
    ++Statements;
    return FInner.Execute(ASql, AParams);
  }
  db::ResultSet Query(const std::string& ASql, const db::Params& AParams) override {
    ++Statements;
    return FInner.Query(ASql, AParams);
  }
  std::unique_ptr<db::Statement> Prepare(const std::string& ASql) override {
    ++Statements;
    return FInner.Prepare(ASql);
  }
  std::unique_ptr<db::InsertStatement> PrepareInsert(const std::string& ATable,
                                                     const std::vector<std::string>& AColumns,
                                                     const std::string& AKeyColumn) override {
    ++Statements;
    return FInner.PrepareInsert(ATable, AColumns, AKeyColumn);
  }
  const db::Dialect& SqlDialect() const override { return FInner.SqlDialect(); }
  void BeginTransaction() override { FInner.BeginTransaction(); }
  void Commit() override { FInner.Commit(); }
  void Rollback() noexcept override { FInner.Rollback(); }
  bool InTransaction() const override { return FInner.InTransaction(); }

  int Statements = 0;

 private:
  db::Connection& FInner;
};

// A business database made by an earlier version: handled records without a unique key,
// some purchases and one order recorded more than once, no lease table, no marks.
constexpr const char* kEarlierTables =
    "CREATE TABLE tbQZNSMSAyarlari (id INTEGER PRIMARY KEY AUTOINCREMENT, kullanici_adi TEXT);"
    "CREATE TABLE tbQZNSorguListesi (id INTEGER PRIMARY KEY AUTOINCREMENT, saat TEXT);"
    "CREATE TABLE tbQZNAlisVeris (id INTEGER PRIMARY KEY AUTOINCREMENT, aktif INTEGER);"
    "CREATE TABLE tbQZNListe (id INTEGER PRIMARY KEY AUTOINCREMENT, durum INTEGER NOT NULL DEFAULT 0, kayit_tarihi TEXT);"
    "CREATE INDEX ixQZNListeDurum ON tbQZNListe (durum, kayit_tarihi);"
    "CREATE INDEX IX_tbQZNListe_durum_id ON tbQZNListe (durum, id);"
    "INSERT INTO tbQZNListe (durum) VALUES (3), (1), (0), (2), (3), (1);"
    "CREATE TABLE tbQZNAlisverisGonderilen (id INTEGER PRIMARY KEY AUTOINCREMENT, AlisVerisId INTEGER NOT NULL);"
    "CREATE INDEX ixQZNAlisverisGonderilen ON tbQZNAlisverisGonderilen (AlisVerisId);"
    "CREATE TABLE tbQZNOnOdemeliSiparisGonderilen (id INTEGER PRIMARY KEY AUTOINCREMENT, SiparisId INTEGER NOT NULL);"
    "INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (7), (8), (7), (9), (8), (7);"
    "INSERT INTO tbQZNOnOdemeliSiparisGonderilen (SiparisId) VALUES (3), (3);";

class ProgramSchemaTest : public ::testing::TestWithParam<TBackend> {
 protected:
  std::unique_ptr<db::Connection> Open() {
    auto connection = GetParam().make(FFolder.Path(), "firma1", FClock);
    connection->Connect();
    return connection;
  }
  std::string Column(db::Connection& AConnection, const std::string& ASql) {
    std::string values;
    for (db::ResultSet rows = AConnection.Query(ASql); !rows.Eof(); rows.Next())
      values += (values.empty() ? "" : ",") + rows.AsString(rows.Columns().front());
    return values;
  }

  TempFolder FFolder;
  FixedClock FClock{DateTime::FromParts(2026, 12, 16, 10, 0)};
};

TEST_P(ProgramSchemaTest, UpgradesAnEarlierDatabaseOnceAndThenCostsOneQuery) {
  CreateDatabase(FFolder.File("firma1.db"), {});
  RunSql(FFolder.File("firma1.db"), kEarlierTables);
  auto connection = Open();
  EnsureProgramSchema(*connection);

  // The oldest record of each purchase and order stays; a second one is refused from now on.
  EXPECT_EQ(Column(*connection, "SELECT id FROM tbQZNAlisverisGonderilen ORDER BY id"), "1,2,4");
  EXPECT_EQ(Column(*connection, "SELECT id FROM tbQZNOnOdemeliSiparisGonderilen ORDER BY id"), "1");
  for (const char* insert : {"INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (9)",
                             "INSERT INTO tbQZNOnOdemeliSiparisGonderilen (SiparisId) VALUES (3)"}) {
    try {
      connection->Execute(insert);
      ADD_FAILURE() << insert << ": a second record was taken";
    } catch (const db::DatabaseError& error) {
      EXPECT_TRUE(error.IsUniqueKeyViolation()) << error.what();
    }
  }
  EXPECT_EQ(Column(*connection, "SELECT COUNT(*) FROM tbQZNKilit"), "0");
  // Settings tables gain the columns later versions read.
  EXPECT_EQ(Column(*connection, "SELECT COUNT(*) FROM pragma_table_info('tbQZNAlisVeris') WHERE "
                                "name = 'geri_bakis_dakika'"),
            "1");
  // The queue's indexes over every row give way to one index per state the walks read, each
  // holding the rows already in its state.
  const std::pair<const char*, const char*> queueIndexes[] = {
      {"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tbQZNListe' ORDER BY name",
       "IX_tbQZNListe_bekleyen,IX_tbQZNListe_gonderilen,IX_tbQZNListe_hata"},
      {"SELECT id FROM tbQZNListe INDEXED BY IX_tbQZNListe_gonderilen WHERE durum = 1 ORDER BY id",
       "2,6"},
      {"SELECT COUNT(*) FROM tbQZNListe INDEXED BY IX_tbQZNListe_hata WHERE durum = 2", "1"}};
  for (const auto& [query, expected] : queueIndexes)
    EXPECT_EQ(Column(*connection, query), expected) << query;
  EXPECT_EQ(Column(*connection, "SELECT deger FROM tbQZNIsaretler WHERE isaret = 'program_tablolari'"),
            "2026-12-18 00:00:00.000");

  TCountingConnection counting(*connection);
  EnsureProgramSchema(counting);
  EXPECT_EQ(counting.Statements, 1);
}

// A database that lacks a handled-record table is brought up to date as far as it goes, and the
// step is taken again next time (when the table may be there).
TEST_P(ProgramSchemaTest, AMissingHandledTableIsPassedOverAndLookedForAgain) {
  CreateDatabase(FFolder.File("firma1.db"), {});
  RunSql(FFolder.File("firma1.db"),
         "CREATE TABLE tbQZNAlisverisGonderilen (id INTEGER PRIMARY KEY AUTOINCREMENT, AlisVerisId INTEGER NOT NULL);");
  auto connection = Open();
  EnsureProgramSchema(*connection);
  EXPECT_EQ(Column(*connection, "SELECT COUNT(*) FROM tbQZNKilit"), "0");
  EXPECT_EQ(Column(*connection, "SELECT COUNT(*) FROM tbQZNIsaretler"), "0");
  TCountingConnection counting(*connection);
  EnsureProgramSchema(counting);
  EXPECT_GT(counting.Statements, 1);
}

INSTANTIATE_TEST_SUITE_P(Embedded, ProgramSchemaTest,
                         ::testing::Values(NativeSqliteBackend(), SqliteThroughOdbcBackend()),
                         TBackendName());

// Kilit/Sure of Settings.xml: whole seconds within the bounds; anything else keeps the default
// and is told.
TEST(LeaseSettings, SureIsWholeSecondsWithinBoundsOrTheDefaultAndALine) {
  TempFolder folder;
  struct Case {
    const char* inner;
    int64_t seconds;
    bool told;
  };
  const Case cases[] = {
      {"", 300, false},
      {"<Kilit/>", 300, false},
      {"<Kilit><Sure> 45 </Sure></Kilit>", 45, false},
      {"<Kilit><Sure>10</Sure></Kilit>", 10, false},
      {"<Kilit><Sure>86400</Sure></Kilit>", 86400, false},
      {"<Kilit><Sure>9</Sure></Kilit>", 300, true},
      {"<Kilit><Sure>86401</Sure></Kilit>", 300, true},
      {"<Kilit><Sure>-60</Sure></Kilit>", 300, true},
      {"<Kilit><Sure>1,5</Sure></Kilit>", 300, true},
      {"<Kilit><Sure>99999999999999999999</Sure></Kilit>", 300, true},
  };
  for (const Case& c : cases) {
    WriteFile(folder.File("Settings.xml"), std::string("<Ayarlar>") + c.inner + "</Ayarlar>");
    std::vector<std::string> problems;
    const TLeaseSettings settings = LeaseSettingsOf(ReadSettingsFile(folder.File("Settings.xml")), problems);
    EXPECT_EQ(settings.Duration, std::chrono::seconds(c.seconds)) << c.inner;
    ASSERT_EQ(problems.size(), c.told ? 1u : 0u) << c.inner;
    if (c.told) {
      EXPECT_EQ(problems[0].rfind("Ayar dosyası: Kilit/Sure değeri '", 0), 0u) << problems[0];
    }
  }
}

// Calisma/Isci of Settings.xml: a whole number from 1 to 64, else the default (four, at most one
// per database) and a line; never more workers than databases, never none.
TEST(WorkerSettings, IsciIsAWholeNumberWithinBoundsAndNeverMoreThanTheDatabases) {
  TempFolder folder;
  struct Case {
    const char* inner;
    size_t databases;
    int workers;
    bool told;
  };
  const Case cases[] = {
      {"", 200, 4, false},
      {"", 3, 3, false},
      {"", 0, 1, false},
      {"<Calisma><Isci> 8 </Isci></Calisma>", 200, 8, false},
      {"<Calisma><Isci>8</Isci></Calisma>", 5, 5, false},
      {"<Calisma><Isci>1</Isci></Calisma>", 200, 1, false},
      {"<Calisma><Isci>64</Isci></Calisma>", 200, 64, false},
      {"<Calisma><Isci>0</Isci></Calisma>", 200, 4, true},
      {"<Calisma><Isci>65</Isci></Calisma>", 200, 4, true},
      {"<Calisma><Isci>-2</Isci></Calisma>", 200, 4, true},
      {"<Calisma><Isci>dört</Isci></Calisma>", 200, 4, true},
  };
  for (const Case& c : cases) {
    WriteFile(folder.File("Settings.xml"), std::string("<Ayarlar>") + c.inner + "</Ayarlar>");
    std::vector<std::string> problems;
    const int setting = WorkerCountOf(ReadSettingsFile(folder.File("Settings.xml")), problems);
    EXPECT_EQ(WorkersFor(setting, c.databases), c.workers) << c.inner << " " << c.databases;
    ASSERT_EQ(problems.size(), c.told ? 1u : 0u) << c.inner;
    if (c.told) {
      EXPECT_EQ(problems[0].rfind("Ayar dosyası: Calisma/Isci değeri '", 0), 0u) << problems[0];
    }
  }
}

constexpr const char* kLeaseRow = "SELECT * FROM tbQZNKilit WHERE kilit = 'veritabani'";

class DatabaseLeaseTest : public ::testing::Test {
 protected:
  DatabaseLeaseTest() {
    CreateDatabase(FFolder.File("firma1.db"), {"system.sql"});
    auto connection = Connect();
    EnsureProgramSchema(*connection);
  }
  std::unique_ptr<db::Connection> Connect() {
    auto connection = db::MakeConnection(db::SqliteSettings(FFolder.Path(), "firma1"), FServerClock);
    connection->Connect();
    return connection;
  }
  std::unique_ptr<TDatabaseLease> Take(const std::string& AProgram,
                                       std::chrono::milliseconds ADuration = 5min) {
    return std::make_unique<TDatabaseLease>(Connect(), TLeaseSettings{ADuration}, AProgram);
  }
  // Whether a lease can be taken now; a held one is described in AHolder.
  bool Free(std::string* AHolder = nullptr) {
    try {
      Take("postilla");
      return true;
    } catch (const TLeaseHeld& held) {
      if (AHolder) *AHolder = held.what();
      return false;
    }
  }
  // Writes the lease row as another holder left it.
  void LeaveLease(const std::string& AToken, const std::string& ABitis) {
    RunSql(FFolder.File("firma1.db"),
           "DELETE FROM tbQZNKilit; INSERT INTO tbQZNKilit (kilit, sahip, makine, islem_no, program, "
           "baslangic, bitis, surum) VALUES ('veritabani', '" + AToken + "', 'sunucu2', 4321, 'postilla', "
           "'2026-12-16 09:59:00.000', " + ABitis + ", 7);");
  }

  TempFolder FFolder;
  TMovingClock FServerClock{DateTime::FromParts(2026, 12, 16, 10, 0)};
};

TEST_F(DatabaseLeaseTest, ASecondTakerIsToldTheHolderUntilTheLeaseIsGivenBack) {
  {
    const auto lease = Take("postilla-admin");
    std::string holder;
    EXPECT_FALSE(Free(&holder));
    const TProcessIdentity self = CurrentProcess();
    EXPECT_EQ(holder, "postilla-admin, makine " + self.HostName + ", işlem " +
                          std::to_string(self.ProcessId) +
                          ", başlangıç 2026-12-16 10:00:00, bitiş 2026-12-16 10:05:00");
  }
  EXPECT_TRUE(Free());
  EXPECT_TRUE(Free()) << "a lease given back is free again";
}

// Whether a lease left in the row may be taken: one given back always; one of another system
// when it ran out by the server's clock; one of this very system by whether its holder's
// process still runs, whatever the clocks say.
TEST_F(DatabaseLeaseTest, ALeftLeaseIsFreeWhenGivenBackRunOutOrItsHolderEnded) {
  const TProcessIdentity self = CurrentProcess();
  ASSERT_FALSE(self.SystemKey.empty()) << "this system's /proc does not show its own processes";
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string running =
      self.SystemKey + "|" + std::to_string(self.ProcessId) + "|" + std::to_string(self.StartTicks) + "|x";
  const std::string ended = self.SystemKey + "|" + std::to_string(child) + "|1|x";
  const std::string elsewhere = "baska-bir-makine/pid:[1]|" + std::to_string(child) + "|1|x";
  struct Case {
    const char* name;
    std::string token;
    std::string bitis;
    DateTime serverNow;
    bool free;
  };
  const DateTime end = DateTime::FromParts(2026, 12, 16, 10, 3);
  const std::string endText = "'2026-12-16 10:03:00.000'";
  const Case cases[] = {
      {"another system's, before its end", elsewhere, endText, end.AddMilliseconds(-1), false},
      {"another system's, at its end", elsewhere, endText, end, true},
      {"another system's, given back", elsewhere, "NULL", end.AddMinutes(-2), true},
      {"a token of another form, before its end", "eski-bicim", endText, end.AddMinutes(-2), false},
      {"a token of another form, after its end", "eski-bicim", endText, end.AddMinutes(2), true},
      {"this system's, ended before its end", ended, endText, end.AddMinutes(-2), true},
      {"this system's, running", running, endText, end.AddMinutes(-2), false},
      {"this system's, running, a day after its end", running, endText, end.AddDays(1), false},
      {"this system's, running, given back", running, "NULL", end, true},
  };
  for (const Case& c : cases) {
    LeaveLease(c.token, c.bitis);
    FServerClock.Set(c.serverNow);
    std::string holder;
    EXPECT_EQ(Free(&holder), c.free) << c.name;
    if (!c.free) {
      EXPECT_NE(holder.find("postilla, makine sunucu2, işlem 4321"), std::string::npos) << holder;
    }
  }
}

// While the holder lives, its keeper renews the lease against the server's clock: however long
// the work takes, the lease never runs out under it.
TEST_F(DatabaseLeaseTest, RenewalKeepsALiveHoldersLease) {
  const auto lease = Take("postilla", 1s);
  for (int step = 0; step < 12; ++step) {
    FServerClock.Advance(150ms);
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(lease->Lost());
  EXPECT_FALSE(Free()) << "the server's clock moved 1.8 s past a lease of 1 s";
}

// A runner of another system took the database over once the lease ran out by the server's
// clock (this holder stalled, its keeper did not get to renew): the holder's next commit is
// refused before its keeper notices, and leaves nothing; the work ends as for a lost database,
// and giving back leaves the new holder's lease alone.
TEST_F(DatabaseLeaseTest, AHolderThatLostTheLeaseCommitsNothingMore) {
  auto work = Connect();
  auto lease = Take("postilla");
  TLeasedConnection leased(*work, *lease);
  const std::string insert =
      "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum) VALUES (8, '05320000001', :mesaj, 0)";
  leased.Execute(insert, {{"mesaj", std::string("önce")}});

  FServerClock.Advance(6min);
  RunSql(FFolder.File("firma1.db"),
         "UPDATE tbQZNKilit SET sahip = 'baska-bir-makine/pid:[1]|9|9|x', program = 'postilla', "
         "bitis = '2026-12-16 10:11:00.000', surum = surum + 1;");
  {
    db::Transaction transaction(leased);
    leased.Execute(insert, {{"mesaj", std::string("devralındıktan sonra")}});
    try {
      transaction.Commit();
      ADD_FAILURE() << "a commit without the lease went through";
    } catch (const db::DatabaseError& error) {
      EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
    }
  }
  EXPECT_TRUE(lease->Lost());
  EXPECT_THROW(db::Transaction{leased}, db::DatabaseError);
  EXPECT_THROW(leased.Execute(insert, {{"mesaj", std::string("sonra")}}), db::DatabaseError);
  lease.reset();

  EXPECT_EQ(work->Query(kLeaseRow).AsString("bitis"), "2026-12-16 10:11:00.000");
  std::string texts;
  for (db::ResultSet rows = work->Query("SELECT mesaj FROM tbQZNListe ORDER BY id"); !rows.Eof(); rows.Next())
    texts += rows.AsString("mesaj") + ";";
  EXPECT_EQ(texts, "önce;");
}

// A commit confirms the lease (raising its version) whenever the transaction may have changed the
// database, rows or schema; one that changed nothing commits without a confirmation.
TEST_F(DatabaseLeaseTest, ACommitConfirmsTheLeaseWhenTheTransactionChangedAnything) {
  auto work = Connect();
  const auto lease = Take("postilla");
  TLeasedConnection leased(*work, *lease);
  struct Case {
    const char* name;
    const char* sql;
    int64_t confirmations;
  };
  for (const Case c : {Case{"a read", "SELECT COUNT(*) FROM tbQZNListe", 0},
                       Case{"an update that meets no row", "UPDATE tbQZNListe SET durum = 3 WHERE id < 0", 0},
                       Case{"an insert", "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum) VALUES (8, '1', 'a', 0)", 1},
                       Case{"a table made", "CREATE TABLE tbDeneme (x INTEGER)", 1}}) {
    SCOPED_TRACE(c.name);
    const int64_t before = work->Query(kLeaseRow).AsInteger("surum");
    db::Transaction transaction(leased);
    leased.Execute(c.sql, {});
    transaction.Commit();
    EXPECT_EQ(work->Query(kLeaseRow).AsInteger("surum") - before, c.confirmations);
  }
}

// The keeper finds at a renewal that the lease is another's: the work ends at its next
// transaction, before it writes anything.
TEST_F(DatabaseLeaseTest, ARenewalThatFindsAnotherHolderEndsTheWork) {
  auto work = Connect();
  const auto lease = Take("postilla", 200ms);
  TLeasedConnection leased(*work, *lease);
  RunSql(FFolder.File("firma1.db"), "UPDATE tbQZNKilit SET sahip = 'baska', surum = surum + 1;");
  for (int wait = 0; wait < 100 && !lease->Lost(); ++wait) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(lease->Lost());
  try {
    db::Transaction transaction(leased);
    ADD_FAILURE() << "a transaction began without the lease";
  } catch (const db::DatabaseError& error) {
    EXPECT_TRUE(error.EndsDatabaseWork());
    EXPECT_NE(std::string(error.what()).find("çalışma kilidi başka bir çalışana geçti"), std::string::npos)
        << error.what();
  }
}

// Through the ODBC backend and the SQLite driver the lease is taken, refused and given back
// alike (affected row counts and the key of a row made at the same moment).
TEST(DatabaseLeaseOdbc, IsTakenRefusedAndGivenBackThroughTheDriver) {
  TempFolder folder;
  CreateDatabase(folder.File("firma1.db"), {"system.sql"});
  const FixedClock clock(DateTime{});
  const auto connect = [&] {
    auto connection = SqliteThroughOdbcBackend().make(folder.Path(), "firma1", clock);
    connection->Connect();
    return connection;
  };
  EnsureProgramSchema(*connect());
  {
    const TDatabaseLease lease(connect(), {}, "postilla");
    EXPECT_THROW(TDatabaseLease(connect(), {}, "postilla-admin"), TLeaseHeld);
  }
  const TDatabaseLease again(connect(), {}, "postilla-admin");
  EXPECT_EQ(connect()->Query(kLeaseRow).AsString("program"), "postilla-admin");
}

}  // namespace
}  // namespace nvq::test
