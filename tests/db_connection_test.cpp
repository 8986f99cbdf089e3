// The database layer's contract, run against every backend that can run here. Each backend
// is one parameter: a way to make a connection to a fresh, empty database file (or to the
// SQL Server scratch database of NVQ_TEST_MSSQL, whose tables the fixture makes and drops).
#include <gtest/gtest.h>

#include "db/connection.h"
#include "tests/support/business_db.h"
#include "tests/support/db_backends.h"
#include "tests/support/mssql_scratch.h"
#include "tests/support/temp_folder.h"

namespace nvq::db {
namespace {

using test::TBackend;
using test::TempFolder;

// Checks that values, keys, row counts, transactions and errors come through a Connection
// unchanged, whichever engine is behind it. For each test the fixture opens a new connection and
// creates tbDeneme, a table with one column for each kind of value. The tests write through
// InsertRow, prepared statements or plain Execute, then read back through ResultSet, so a fault on
// either path shows up as a wrong value. Where the engines need different SQL, Spelled picks the
// text by the backend's sqlServer flag; the expected results stay the same. Tests share no rows,
// so each may assume an empty table and count from zero.
class ConnectionTest : public ::testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    test::CreateDatabase(folder.File("deneme.db"), {});
    connection = GetParam().make(folder.Path(), "deneme", serverClock);
    connection->Connect();
    if (GetParam().sqlServer) {
      // The scratch database outlives a test run, so tables left by a run that stopped before
      // TearDown would make the CREATE TABLE below fail.
      test::DropMssqlTables(*connection, kTables);
      connection->Execute(
          "CREATE TABLE tbDeneme (id bigint IDENTITY(1,1) PRIMARY KEY, metin nvarchar(max) NOT "
          "NULL DEFAULT N'', sayi bigint, tutar decimal(19,4), tarih datetime2(3), veri "
          "varbinary(max))");
    } else {
      // Both definitions must keep the same columns and rules. metin is NOT NULL with a default: a
      // row may leave it out, as InsertRow({{"sayi", i}}) does, while an explicit NULL is an error
      // that several tests provoke.
      connection->Execute(
          "CREATE TABLE tbDeneme (id INTEGER PRIMARY KEY AUTOINCREMENT, metin TEXT NOT NULL "
          "DEFAULT '', sayi INTEGER, tutar NUMERIC, tarih TEXT, veri BLOB)");
    }
  }

  void TearDown() override {
    // A connection that is not open cannot drop anything; the drop in the next SetUp clears what
    // stays behind.
    if (GetParam().sqlServer && connection->Connected()) test::DropMssqlTables(*connection, kTables);
  }

  // ASqlite, or ATsql on SQL Server, for the few texts the engines spell differently.
  std::string Spelled(const std::string& ASqlite, const std::string& ATsql) const {
    return GetParam().sqlServer ? ATsql : ASqlite;
  }

  // Each table a test creates on SQL Server must be listed here, or its second run finds the table
  // already there. tbBaska comes from PreparedStatementRunsAgainWithNewValues.
  inline static const std::vector<std::string> kTables = {"tbDeneme", "tbBaska"};

  // Inserts one row of tbDeneme with the given columns; returns its key.
  int64_t InsertRow(const Params& AColumns) {
    // PrepareInsert takes the column names and Insert the values by position, so both lists are
    // filled in one loop to keep them in step. Columns left out get their default or NULL.
    std::vector<std::string> names;
    std::vector<Value> values;
    for (const auto& column : AColumns) {
      names.push_back(column.name);
      values.push_back(column.value);
    }
    return connection->PrepareInsert("tbDeneme", names, "id")->Insert(values);
  }

  // Members are destroyed in reverse order: the connection goes first, while the clock it was made
  // with and the folder of its database file still exist. Keep the connection last.
  TempFolder folder;
  FixedClock serverClock{DateTime::FromParts(2024, 3, 10, 14, 5, 30, 250)};
  std::unique_ptr<Connection> connection;
};

TEST_P(ConnectionTest, StoresAndReadsEveryValueType) {
  const DateTime when = DateTime::FromParts(2013, 3, 5, 9, 30, 15, 500);
  // The integer lies outside the 32-bit range, so a path that narrows it to int anywhere would
  // show.
  const int64_t id = InsertRow({{"metin", std::string("Ayşe")},
                                {"sayi", int64_t{-9'000'000'000}},
                                {"tutar", Money::Parse("10.25").value()},
                                {"tarih", when}});
  // SQL Server converts no text, not even a NULL one, to binary on its own.
  connection->Execute(Spelled("UPDATE tbDeneme SET veri = :veri WHERE id = :id",
                              "UPDATE tbDeneme SET veri = CONVERT(varbinary(max), :veri) WHERE id = :id"),
                      {{"veri", std::monostate()}, {"id", id}});

  ResultSet rs = connection->Query("SELECT * FROM tbDeneme WHERE id = :id", {{"id", id}});
  ASSERT_FALSE(rs.Eof());
  // std::get throws when the variant holds another type, so this line and the next check the type
  // the column arrives as, not just its text.
  EXPECT_EQ(std::get<std::string>(rs.Get("metin")), "Ayşe");
  EXPECT_EQ(std::get<int64_t>(rs.Get("sayi")), -9'000'000'000);
  EXPECT_EQ(rs.AsMoney("tutar"), Money::Parse("10.25").value());
  // The SQL Server column has four decimals, yet the text must be 10.25 and not 10.2500: trailing
  // zeros are dropped on every backend.
  EXPECT_EQ(rs.AsString("tutar"), "10.25");
  EXPECT_EQ(rs.AsDateTime("tarih"), when);
  EXPECT_TRUE(rs.IsNull("veri"));
  EXPECT_FALSE(rs.IsNull("metin"));

  // Binary content (a stored document) arrives byte for byte, NUL included.
  connection->Execute(Spelled("UPDATE tbDeneme SET veri = X'003CFF' WHERE id = :id",
                              "UPDATE tbDeneme SET veri = 0x003CFF WHERE id = :id"),
                      {{"id", id}});
  // The length 3 is given because the literal begins with a NUL, at which a plain C string would
  // end. The bytes 00 3C FF are the NUL, '<' and \xFF.
  EXPECT_EQ(connection->Query("SELECT veri FROM tbDeneme").AsString("veri"),
            std::string("\0<\xFF", 3));
}

// Values that reach the result through an expression, without any column type to convert them.
TEST_P(ConnectionTest, BoundValuesComeBackThroughSelect) {
  // text is what AsString must give for the value. For the date it only labels a failure, since
  // dates are compared as DateTime.
  struct Case {
    Value value;
    std::string text;
  };
  // The quotes, semicolon and dashes would break the statement if the value were pasted into the
  // SQL instead of bound. The other rows sit at edges: the smallest negative step of four
  // decimals, a whole amount without a decimal point, and the last millisecond of a leap day.
  const Case cases[] = {
      {std::monostate(), ""},
      {int64_t{42}, "42"},
      {std::string("a'b\"c;--"), "a'b\"c;--"},
      {Money::Parse("-0.0001").value(), "-0.0001"},
      {Money::FromWhole(12), "12"},
      {DateTime::FromParts(2024, 2, 29, 23, 59, 59, 999), "2024-02-29 23:59:59.999"},
  };
  for (const auto& c : cases) {
    ResultSet rs = connection->Query("SELECT :v AS v", {{"v", c.value}});
    ASSERT_EQ(rs.RowCount(), 1u);
    // SQL Server gives a date back in the ISO form it was sent in ('T' between the parts).
    if (const auto* date = std::get_if<DateTime>(&c.value))
      EXPECT_EQ(rs.AsDateTime("v"), *date);
    else
      EXPECT_EQ(rs.AsString("v"), c.text);
    // The text alone cannot tell NULL from an empty string, as AsString gives "" for NULL, so
    // nullness is checked separately.
    EXPECT_EQ(rs.IsNull("v"), IsNull(c.value)) << c.text;
  }
}

TEST_P(ConnectionTest, TurkishTextRoundTrips) {
  // 36 characters: words of 5, 5, 4, 6 and 12 letters plus four spaces. The dotted and dotless i
  // and the other Turkish letters take two bytes each in UTF-8, so a byte count would be higher.
  const std::string text = "Şükrü Güneş İpek Çağlar ığüşöçİĞÜŞÖÇ";
  const int64_t id = InsertRow({{"metin", text}});
  // The text is also bound in the WHERE clause, so a parameter encoded differently from the stored
  // column would find no row.
  ResultSet rs = connection->Query(
      Spelled("SELECT metin, length(metin) AS harf FROM tbDeneme WHERE id = :id AND metin = :metin",
              "SELECT metin, LEN(metin) AS harf FROM tbDeneme WHERE id = :id AND metin = :metin"),
      {{"id", id}, {"metin", text}});
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.AsString("metin"), text);
  EXPECT_EQ(rs.AsInteger("harf"), 36);  // characters, not bytes: stored as UTF-8
}

// Longer than an ordinary text parameter and than one read of a column.
TEST_P(ConnectionTest, LongTextRoundTrips) {
  // size() counts bytes. Whole phrases are appended, so the text passes 30'000 without cutting a
  // two-byte letter in half.
  std::string text;
  while (text.size() < 30'000) text += "Şükrü Güneş İpek Çağlar; ";
  const int64_t id = InsertRow({{"metin", text}});
  EXPECT_EQ(connection->Query("SELECT metin FROM tbDeneme WHERE id = :id AND metin = :metin",
                              {{"id", id}, {"metin", text}})
                .AsString("metin"),
            text);
}

TEST_P(ConnectionTest, StoredDatesCompareWithBoundDatesToTheMillisecond) {
  const DateTime since = DateTime::FromParts(2024, 3, 10, 14, 0, 0, 0);
  // This row equals the bound exactly and must stay out of a strict comparison. Where dates are
  // kept as text, that holds only if stored and bound dates are spelled alike, down to the
  // fraction.
  InsertRow({{"metin", std::string("aynı an")}, {"tarih", since}});
  InsertRow({{"metin", std::string("10 ms sonra")}, {"tarih", since.AddMilliseconds(10)}});
  InsertRow({{"metin", std::string("1 ms önce")}, {"tarih", since.AddMilliseconds(-1)}});
  // 366 days later is 2025-03-11, so the comparison and the ordering must also hold across a
  // change of year.
  InsertRow({{"metin", std::string("ertesi yıl")}, {"tarih", since.AddDays(366)}});

  ResultSet rs = connection->Query(
      "SELECT metin FROM tbDeneme WHERE tarih > :since ORDER BY tarih", {{"since", since}});
  std::vector<std::string> later;
  for (; !rs.Eof(); rs.Next()) later.push_back(rs.AsString("metin"));
  EXPECT_EQ(later, (std::vector<std::string>{"10 ms sonra", "ertesi yıl"}));
}

TEST_P(ConnectionTest, MoneyRoundTripsExactly) {
  // The amounts are written just as AsString gives them back, without trailing zeros: 10.50 here
  // would fail the text check although the money is equal. 0.1 and -0.0001 have no exact binary
  // fraction, so a detour through double could show.
  for (const char* amount : {"12345678.1234", "-0.0001", "0.1", "99999999.9999", "-999999999",
                             "10.5", "0"}) {
    const Money money = Money::Parse(amount).value();
    const int64_t id = InsertRow({{"tutar", money}});
    ResultSet rs = connection->Query("SELECT tutar FROM tbDeneme WHERE id = :id", {{"id", id}});
    EXPECT_EQ(rs.AsMoney("tutar"), money) << amount;
    EXPECT_EQ(rs.AsString("tutar"), amount);
  }
}

// 9.5 sorts after 10.25 as text; the comparisons must be numeric, in a column comparison
// and in an expression alike.
TEST_P(ConnectionTest, MoneyComparesNumerically) {
  // metin repeats the amount as text, so the rows found can be named without reading tutar itself.
  for (const char* amount : {"9.5", "10.2", "10.25", "10.3", "100"})
    InsertRow({{"metin", std::string(amount)}, {"tutar", Money::Parse(amount).value()}});
  const Params bound = {{"min", Money::Parse("10.25").value()}};
  // SQLite converts a bound value by the type of the column it is compared with, but an expression
  // such as tutar - 0 has no column type to convert by. The second query therefore fails if money
  // is bound as plain text.
  for (const char* sql :
       {"SELECT metin FROM tbDeneme WHERE tutar >= :min ORDER BY tutar",
        "SELECT metin FROM tbDeneme WHERE tutar - 0 BETWEEN :min AND 1000 ORDER BY tutar"}) {
    ResultSet rs = connection->Query(sql, bound);
    std::vector<std::string> found;
    for (; !rs.Eof(); rs.Next()) found.push_back(rs.AsString("metin"));
    EXPECT_EQ(found, (std::vector<std::string>{"10.25", "10.3", "100"})) << sql;
  }
  // 9.5 + 10.2 + 10.25 + 10.3 + 100 = 140.25, which must come out exact.
  ResultSet sum = connection->Query("SELECT SUM(tutar) AS toplam FROM tbDeneme");
  EXPECT_EQ(sum.AsMoney("toplam"), Money::Parse("140.25").value());
}

TEST_P(ConnectionTest, InsertReturnsTheGeneratedKey) {
  auto insert = connection->PrepareInsert("tbDeneme", {"metin", "sayi"}, "id");
  const int64_t first = insert->Insert({std::string("bir"), int64_t{1}});
  const int64_t second = insert->Insert({std::string("iki"), int64_t{2}});
  EXPECT_NE(first, second);
  ResultSet rs = connection->Query("SELECT sayi FROM tbDeneme WHERE id = :id", {{"id", second}});
  EXPECT_EQ(rs.AsInteger("sayi"), 2);
  // One value for two columns is refused with an error rather than leaving sayi NULL.
  EXPECT_THROW(insert->Insert({std::string("eksik")}), DatabaseError);
}

TEST_P(ConnectionTest, SeveralResultSetsStayOpenWhileTheConnectionWorks) {
  for (int64_t i = 1; i <= 3; ++i) InsertRow({{"sayi", i}});
  // The loop below changes the very column this result is sorted by. Read live, the row with 1
  // would become 10, sort after 3 and be visited again; visited == 3 rules that out.
  ResultSet outer = connection->Query("SELECT id, sayi FROM tbDeneme ORDER BY sayi");
  ResultSet other = connection->Query("SELECT COUNT(*) AS adet FROM tbDeneme");
  int64_t visited = 0;
  for (; !outer.Eof(); outer.Next()) {
    ResultSet inner = connection->Query("SELECT sayi FROM tbDeneme WHERE id = :id",
                                        {{"id", outer.AsInteger("id")}});
    // The inner query runs before the update of the same row, so both results must still show the
    // original value.
    EXPECT_EQ(inner.AsInteger("sayi"), outer.AsInteger("sayi"));
    connection->Execute("UPDATE tbDeneme SET sayi = sayi * 10 WHERE id = :id",
                        {{"id", outer.AsInteger("id")}});
    ++visited;
  }
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(other.AsInteger("adet"), 3);
  // 10 + 20 + 30: each row was multiplied exactly once.
  EXPECT_EQ(connection->Query("SELECT SUM(sayi) AS s FROM tbDeneme").AsInteger("s"), 60);
}

TEST_P(ConnectionTest, PreparedStatementRunsAgainWithNewValues) {
  auto insert = connection->Prepare("INSERT INTO tbDeneme (metin, sayi) VALUES (:metin, :sayi)");
  // The parameters are given in the opposite order to the markers in the SQL, so this passes only
  // if they are matched by name.
  for (int64_t i = 1; i <= 3; ++i)
    EXPECT_EQ(insert->Execute({{"sayi", i}, {"metin", "satır " + std::to_string(i)}}), 1);
  auto update = connection->Prepare("UPDATE tbDeneme SET sayi = 0 WHERE sayi >= :en_az");
  // Rows 2 and 3 match and are set to 0, so the same run right after it finds nothing left to
  // change.
  EXPECT_EQ(update->Execute({{"en_az", int64_t{2}}}), 2);
  EXPECT_EQ(update->Execute({{"en_az", int64_t{2}}}), 0);
  // A failed run leaves the statement usable.
  EXPECT_THROW(insert->Execute({{"sayi", int64_t{9}}}), DatabaseError);
  EXPECT_EQ(insert->Execute({{"sayi", int64_t{4}}, {"metin", std::string("son")}}), 1);
  // Three rows from the loop and the last one; the run that failed for want of metin added none.
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme").AsInteger("n"), 4);
  // Statements that change no row report none, whatever ran before them.
  EXPECT_EQ(connection->Execute("CREATE TABLE tbBaska (x INTEGER)"), 0);
  EXPECT_EQ(connection->Execute("SELECT * FROM tbDeneme"), 0);
}

// Many rows through one statement, as a unit batch sends them: values of every kind, NULLs
// among them, one text longer than an ordinary parameter; every row arrives whole and the
// rows changed add up (an update that finds no row counts none).
TEST_P(ConnectionTest, ExecuteRowsWritesEveryRowWhole) {
  std::string longText;
  while (longText.size() < 12'000) longText += "Şükrü Güneş İpek; ";
  const DateTime start = DateTime::FromParts(2024, 3, 10, 14, 0, 0, 0);
  // Row i carries sayi = i, except that each multiple of 7 gets NULL: 42 of the 300. Odd rows hold
  // 10.25 and even ones 3. Row 150 has the long text and, as 150 is no multiple of 7, can be found
  // again by its sayi.
  std::vector<Params> rows;
  for (int64_t i = 1; i <= 300; ++i)
    rows.push_back({{"metin", i == 150 ? longText : "satır " + std::to_string(i)},
                    {"sayi", i % 7 ? Value(i) : Value()},
                    {"tutar", Money::Parse(i % 2 ? "10.25" : "3").value()},
                    {"tarih", start.AddMilliseconds(i)}});
  auto insert = connection->Prepare(
      "INSERT INTO tbDeneme (metin, sayi, tutar, tarih) VALUES (:metin, :sayi, :tutar, :tarih)");
  Transaction transaction(*connection);
  EXPECT_EQ(insert->ExecuteRows(rows), 300);
  // An empty list is no error and changes nothing.
  EXPECT_EQ(insert->ExecuteRows({}), 0);
  transaction.Commit();

  ResultSet totals = connection->Query(
      "SELECT COUNT(*) AS n, COUNT(sayi) AS sayili, SUM(tutar) AS toplam FROM tbDeneme");
  EXPECT_EQ(totals.AsInteger("n"), 300);
  EXPECT_EQ(totals.AsInteger("sayili"), 300 - 42);
  EXPECT_EQ(totals.AsMoney("toplam"), Money::Parse("1987.5").value());  // 150 x 10.25 + 150 x 3
  EXPECT_EQ(connection->Query("SELECT metin FROM tbDeneme WHERE sayi = 150").AsString("metin"), longText);
  EXPECT_EQ(connection->Query("SELECT tarih FROM tbDeneme WHERE sayi = 299").AsDateTime("tarih"),
            start.AddMilliseconds(299));
  // Rows are written in their order, each with its own values, however many go at a time.
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme WHERE sayi = id").AsInteger("n"),
            300 - 42);
  // A text that is more than a list of parameters runs as written.
  auto marked = connection->Prepare(
      Spelled("INSERT INTO tbDeneme (metin, sayi) VALUES (:metin || '!', :sayi)",
              "INSERT INTO tbDeneme (metin, sayi) VALUES (:metin + N'!', :sayi)"));
  std::vector<Params> more;
  // Negative numbers keep these rows apart from the first 300, so the update below still finds
  // exactly one row for 1 and for 2.
  for (int64_t i = 1; i <= 40; ++i) more.push_back({{"metin", std::string("ek")}, {"sayi", -i}});
  EXPECT_EQ(marked->ExecuteRows(more), 40);
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme WHERE metin = 'ek!' AND sayi < 0")
                .AsInteger("n"),
            40);

  auto update = connection->Prepare(UpdateRowSql("tbDeneme", {"metin"}, "sayi"));
  // sayi = 7 finds no row because row 7 was stored with NULL, so three runs change two rows.
  EXPECT_EQ(update->ExecuteRows({{{"metin", std::string("bir")}, {"sayi", int64_t{1}}},
                                 {{"metin", std::string("yok")}, {"sayi", int64_t{7}}},
                                 {{"metin", std::string("iki")}, {"sayi", int64_t{2}}}}),
            2);
  EXPECT_EQ(connection->Query("SELECT metin FROM tbDeneme WHERE sayi = 2").AsString("metin"), "iki");
}

// The failing row is named; inside a transaction nothing of the rows stays.
TEST_P(ConnectionTest, ExecuteRowsNamesTheFailingRow) {
  auto insert = connection->Prepare("INSERT INTO tbDeneme (metin, sayi) VALUES (:metin, :sayi)");
  std::vector<Params> rows;
  for (int64_t i = 1; i <= 100; ++i)
    rows.push_back({{"metin", i == 70 ? Value() : Value(std::string("satır"))}, {"sayi", i}});
  {
    // The error is caught inside this scope, so the transaction ends without Commit and takes back
    // the 69 good rows before the failing one as well.
    Transaction transaction(*connection);
    try {
      insert->ExecuteRows(rows);
      ADD_FAILURE() << "a NULL into a NOT NULL column went through";
    } catch (const DatabaseError& error) {
      // The number in the message counts from 1: index 69 of the list is row 70.
      EXPECT_NE(std::string(error.what()).find("70. satır"), std::string::npos) << error.what();
      // A refused value concerns only its own statement; it must not be reported as an error after
      // which no more database work is possible.
      EXPECT_FALSE(error.EndsDatabaseWork()) << error.what();
    }
  }
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme").AsInteger("n"), 0);
  // Column 0 of index 69 is the metin that was NULL. With it filled in, the same prepared
  // statement must accept the whole list, so the failed run left nothing behind in it.
  rows[69][0].value = std::string("düzeldi");
  EXPECT_EQ(insert->ExecuteRows(rows), 100);
}

TEST_P(ConnectionTest, UpdatesOneRowByItsKey) {
  // Inserted first, so it has the lower key and comes first in ORDER BY id below. It is there to
  // show that the update leaves other rows alone.
  const int64_t keep = InsertRow({{"metin", std::string("kalır")}});
  const int64_t change = InsertRow({{"metin", std::string("eski")}});
  const std::string sql = UpdateRowSql("tbDeneme", {"metin", "tutar", "tarih"}, "id");
  const DateTime when = DateTime::FromParts(2024, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(connection->Execute(sql, {{"metin", std::string("yeni")},
                                      {"tutar", Money::Parse("1.5").value()},
                                      {"tarih", when},
                                      {"id", change}}),
            1);
  ResultSet rs = connection->Query("SELECT * FROM tbDeneme ORDER BY id");
  EXPECT_EQ(rs.AsInteger("id"), keep);
  EXPECT_EQ(rs.AsString("metin"), "kalır");
  rs.Next();
  EXPECT_EQ(rs.AsString("metin"), "yeni");
  EXPECT_EQ(rs.AsMoney("tutar"), Money::Parse("1.5").value());
  EXPECT_EQ(rs.AsDateTime("tarih"), when);
}

// Whether a query would return a row, asked of the server with the query's own parameters.
TEST_P(ConnectionTest, AnyRowTellsWhetherAQueryFindsARow) {
  InsertRow({{"metin", std::string("var")}, {"sayi", int64_t{5}}});
  const std::string sql = "SELECT id, metin FROM tbDeneme WHERE sayi > :alt";
  EXPECT_TRUE(AnyRow(*connection, sql, {{"alt", int64_t{4}}}));
  // The stored 5 is not greater than 5, so the answer changes between 4 and 5 only if the bound
  // value really reaches the query.
  EXPECT_FALSE(AnyRow(*connection, sql, {{"alt", int64_t{5}}}));
  EXPECT_FALSE(AnyRow(*connection, "SELECT id FROM tbDeneme WHERE metin = 'yok'"));
}

// Reads grouped for a scope leave no transaction behind, also when the scope ends in an error.
TEST_P(ConnectionTest, GroupedReadsLeaveNoTransactionOpen) {
  InsertRow({{"metin", std::string("var")}});
  {
    const TReads reads(*connection);
    EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme").AsInteger("n"), 1);
  }
  EXPECT_FALSE(connection->InTransaction());
  try {
    const TReads reads(*connection);
    // The exception leaves the scope of reads before the catch block is entered, so by the check
    // below its destructor has already run.
    connection->Query("SELECT yok FROM tbDeneme");
    ADD_FAILURE() << "an unknown column was read";
  } catch (const DatabaseError&) {
  }
  EXPECT_FALSE(connection->InTransaction());
  // A write after the failed reads shows that the connection still works, not just that it reports
  // no transaction.
  InsertRow({{"metin", std::string("yine")}});
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme").AsInteger("n"), 2);
}

// One prepared statement whose value is NULL at first and an integer later stores a number
// that reads and compares as one.
TEST_P(ConnectionTest, AnIntegerAfterNullsIsStoredAsANumber) {
  const int64_t id = InsertRow({{"metin", std::string("bir")}});
  auto update = connection->Prepare(UpdateRowSql("tbDeneme", {"sayi"}, "id"));
  // The NULL run comes first on purpose: a parameter type settled by it must not be kept for the
  // integer that follows.
  EXPECT_EQ(update->ExecuteRows({{{"sayi", Value()}, {"id", id}}}), 1);
  EXPECT_EQ(update->ExecuteRows({{{"sayi", int64_t{-9'000'000'001LL}}, {"id", id}}}), 1);
  // The limit of -10 tells numbers from text: as text, "-9000000001" sorts after "-10", because 9
  // comes after 1, and no row would be found.
  ResultSet rs = connection->Query("SELECT sayi FROM tbDeneme WHERE sayi < :sinir", {{"sinir", int64_t{-10}}});
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.AsInteger("sayi"), -9'000'000'001LL);
}

TEST_P(ConnectionTest, ServerClockFollowsTheInjectedClock) {
  if (!GetParam().injectedServerClock) GTEST_SKIP() << "the driver's server has its own clock";
  const std::string sql = "SELECT GETDATE() AS DateTime";
  EXPECT_EQ(connection->Query(sql).AsDateTime("DateTime"), serverClock.Now());
  const DateTime later = DateTime::FromParts(2030, 12, 31, 23, 59, 59, 999);
  // The clock is moved after the connection was made and has already answered once, so the server
  // time must be read from it at each query and not remembered.
  serverClock.Set(later);
  EXPECT_EQ(connection->Query(sql).AsDateTime("DateTime"), later);
  EXPECT_EQ(connection->Query("SELECT " + connection->SqlDialect().ServerNow() + " AS t")
                .AsDateTime("t"),
            later);
}

TEST_P(ConnectionTest, DialectFragmentsReadDateParts) {
  const Dialect& d = connection->SqlDialect();
  // One marker appears in seven places of the statement below, and its single value must reach
  // them all.
  const std::string now = ":an";
  // :gun is the same day at another time, :dun the day before at the same hour and minute.
  // DateOnly must therefore drop the time for ayni to be 1, and keep the day for dun to be 0.
  ResultSet rs = connection->Query(
      "SELECT " + d.HourOf(now) + " AS h, " + d.MinuteOf(now) + " AS mi, " + d.DayOf(now) +
          " AS d, " + d.MonthOf(now) + " AS mo, " + d.YearOf(now) + " AS y, " + d.OneChar("123") +
          " AS c, CASE WHEN " + d.DateOnly(now) + " = " + d.DateOnly(":gun") +
          " THEN 1 ELSE 0 END AS ayni, CASE WHEN " + d.DateOnly(now) + " = " +
          d.DateOnly(":dun") + " THEN 1 ELSE 0 END AS dun",
      {{"an", DateTime::FromParts(2024, 3, 10, 14, 5, 30, 250)},
       {"gun", DateTime::FromParts(2024, 3, 10, 23, 59)},
       {"dun", DateTime::FromParts(2024, 3, 9, 14, 5)}});
  EXPECT_EQ(rs.AsInteger("h"), 14);
  EXPECT_EQ(rs.AsInteger("mi"), 5);
  EXPECT_EQ(rs.AsInteger("d"), 10);
  EXPECT_EQ(rs.AsInteger("mo"), 3);
  EXPECT_EQ(rs.AsInteger("y"), 2024);
  EXPECT_EQ(rs.AsString("c"), "1");
  EXPECT_EQ(rs.AsInteger("ayni"), 1);
  EXPECT_EQ(rs.AsInteger("dun"), 0);
}

TEST_P(ConnectionTest, FindsColumnsWithoutRegardToCase) {
  InsertRow({{"metin", std::string("Ali")}});
  ResultSet rs = connection->Query("SELECT metin AS MusteriAdi FROM tbDeneme");
  EXPECT_EQ(rs.AsString("musteriadi"), "Ali");
  EXPECT_EQ(rs.AsString("MUSTERIADI"), "Ali");
  // Only the whole name counts; the beginning of a column name is not a match.
  EXPECT_THROW(rs.AsString("musteri"), DatabaseError);
}

TEST_P(ConnectionTest, FailuresCarryTheDatabaseMessageAndLeaveTheConnectionUsable) {
  try {
    connection->Query("SELECT * FROM tbYok");
    FAIL() << "a missing table must fail";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("tbYok"), std::string::npos) << error.what();
  }
  try {
    // A value is given, but under another name, so the error must name the marker left without
    // one, not the value left over.
    connection->Query("SELECT id FROM tbDeneme WHERE id = :anahtar", {{"baska", int64_t{1}}});
    FAIL() << "a parameter without a value must fail";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("anahtar"), std::string::npos) << error.what();
  }
  EXPECT_THROW(connection->Execute("INSERT INTO tbDeneme (metin) VALUES (NULL)"), DatabaseError);
  EXPECT_EQ(connection->Query("SELECT COUNT(*) AS n FROM tbDeneme").AsInteger("n"), 0);
}

// Stored SQL runs as written: a colon in a literal or a comment and a question mark in a
// literal are text (the SQLite ODBC driver takes a "?" in a comment for a marker), and a marker
// nobody gave a value is refused by its name before anything runs.
TEST_P(ConnectionTest, VerbatimTextRunsAsWrittenAndRefusesMarkers) {
  InsertRow({{"metin", std::string("a:b")}});
  // The line break ends the comment, so the WHERE clause still runs; without it the condition
  // would be part of the comment.
  ResultSet rs = connection->QueryVerbatim(
      "SELECT metin, 'saat 10:30 mi?' AS soru FROM tbDeneme -- :yorum\n WHERE metin = 'a:b'");
  ASSERT_EQ(rs.RowCount(), 1u);
  EXPECT_EQ(rs.AsString("soru"), "saat 10:30 mi?");

  struct Case {
    const char* sql;
    const char* marker;
  };
  // The first statement has no WHERE clause and would overwrite the stored row if it ran; the
  // check for "a:b" after the loop shows that it did not.
  for (const Case c : {Case{"UPDATE tbDeneme SET metin = :tarih", ":tarih"},
                       Case{"UPDATE tbDeneme SET metin = 'x' WHERE id = ?", "?"}}) {
    try {
      connection->QueryVerbatim(c.sql);
      ADD_FAILURE() << "ran: " << c.sql;
    } catch (const DatabaseError& error) {
      // The marker is named as it stands in the SQL, with its colon, or as a bare question mark.
      EXPECT_NE(std::string(error.what()).find(std::string("parametre var: ") + c.marker),
                std::string::npos)
          << error.what();
    }
  }
  EXPECT_EQ(connection->Query("SELECT metin FROM tbDeneme").AsString("metin"), "a:b");
  EXPECT_THROW(connection->QueryVerbatim("SELECT * FROM tbYok"), DatabaseError);
}

// Each test above runs once for each backend in this list. A new backend joins there without a
// change to the tests, but its sqlServer flag decides which SQL they send and injectedServerClock
// whether the clock test runs.
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, ::testing::ValuesIn(test::ContractBackends()),
                         test::TBackendName());

}  // namespace
}  // namespace nvq::db
