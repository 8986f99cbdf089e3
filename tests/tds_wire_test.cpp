// What reaches SQL Server on the wire: the ODBC backend driven through FreeTDS against the
// TDS stand-in, which records every request (RPC name, SQL text, parameter declarations,
// each parameter's TDS type and value): texts whole at any length, statements prepared once
// and rows sent as parameter arrays, dates in the form every DATEFORMAT reads alike,
// statement time-outs, keys that cannot be read back, passwords with braces.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

#include "db/connection.h"
#include "db/positional_sql.h"
#include "db/unit_of_work.h"
#include "queue/queue_writer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tds_sim_process.h"
#include "tests/support/tsql_golden_texts.h"

namespace nvq::test {
namespace {

using nlohmann::json;

const FixedClock kNoClock(DateTime::FromParts(1899, 12, 30));
const char kServerNow[] = "2026-12-15 09:45:30.250";

// One line per request, for failure messages.
std::string Shown(const std::vector<json>& ARequests) {
  std::string text;
  for (const json& request : ARequests)
    text += request.value("kind", "") + " " + request.value("proc", request.value("request", "")) +
            ": " + request.value("sql", "") + " | " + request.value("decl", "") + "\n";
  return text;
}

// The RPC calls among ARequests, by procedure name.
std::vector<std::string> Procs(const std::vector<json>& ARequests) {
  std::vector<std::string> procs;
  for (const json& request : ARequests)
    procs.push_back(request.value("kind", "") == "rpc" ? request.value("proc", "") : request.value("kind", ""));
  return procs;
}

// The last request that ran AStatementPart (sp_executesql, sp_prepexec or sp_execute).
json LastRunning(const std::vector<json>& ARequests, const std::string& AStatementPart) {
  for (auto it = ARequests.rbegin(); it != ARequests.rend(); ++it)
    if (it->value("sql", "").find(AStatementPart) != std::string::npos && it->contains("values"))
      return *it;
  ADD_FAILURE() << "no request ran '" << AStatementPart << "':\n" << Shown(ARequests);
  return json::object();
}

// ASql as SQL Server receives it from FreeTDS: every ":name" of ours became "@Pn" in order.
std::string WireForm(const std::string& ASql) {
  std::string wire = db::ToPositionalSql(ASql).sql;
  int n = 0;
  for (size_t at = wire.find('?'); at != std::string::npos; at = wire.find('?', at))
    wire.replace(at, 1, "@P" + std::to_string(++n));
  return wire;
}

class TdsWire : public ::testing::Test {
 protected:
  TdsWire() : FSim({"--clock", kServerNow}) {}

  std::unique_ptr<db::Connection> Open(const db::ConnectionSettings& ASettings) const {
    auto connection = db::MakeConnection(ASettings, kNoClock);
    connection->Connect();
    return connection;
  }
  std::unique_ptr<db::Connection> Open() const { return Open(FSim.OdbcSettings()); }

  TdsSimProcess FSim;
};

TEST_F(TdsWire, ConnectsThroughFreeTdsAsSqlServerInBothServerForms) {
  const ScopedEnv driver("NVQ_ODBC_DRIVER", "FreeTDS");
  for (const db::ConnectionSettings& settings : {FSim.OdbcSettings(), FSim.SqlServerSettings()}) {
    const size_t mark = FSim.Mark();
    auto connection = Open(settings);
    EXPECT_EQ(connection->SqlDialect().ServerNow(), "GETDATE()") << settings.server;
    EXPECT_EQ(connection->Query("SELECT GETDATE() AS DateTime").AsDateTime("DateTime"),
              DateTime::FromParts(2026, 12, 15, 9, 45, 30, 250));
    connection.reset();
    const std::vector<json> records = FSim.Records();
    std::optional<json> login;
    for (size_t i = mark; i < records.size(); ++i)
      if (records[i].value("kind", "") == "login") login = records[i];
    ASSERT_TRUE(login) << settings.server;
    EXPECT_TRUE(login->value("accepted", false)) << login->dump();
    EXPECT_EQ(login->value("user", ""), "nvq");
    EXPECT_EQ(login->value("database", ""), "Magaza");
    EXPECT_EQ(login->value("tds_version", ""), "7.4");
    // fODBC: the server turns ANSI_WARNINGS on, so a text longer than its column is an error
    // (2628), never a row cut short.
    EXPECT_TRUE(login->at("option_flags").at(1).get<int>() & 0x02) << login->dump();
    // Connecting costs no request beyond the login: the one query is ours.
    EXPECT_EQ(Procs(FSim.Requests(mark)), std::vector<std::string>{"batch"})
        << Shown(FSim.Requests(mark));
  }
}

TEST_F(TdsWire, RefusedLoginsSayWhyWithoutThePassword) {
  struct Case {
    std::string password, database, expected;
  };
  const Case cases[] = {
      {"Yanlis;Parola", "Magaza", "Login failed for user 'nvq'"},
      {TdsSimProcess::kPassword, "Yok", "Cannot open database \"Yok\""},
  };
  for (const Case& c : cases) {
    db::ConnectionSettings settings = FSim.OdbcSettings();
    settings.password = c.password;
    settings.database = c.database;
    auto connection = db::MakeConnection(settings, kNoClock);
    try {
      connection->Connect();
      ADD_FAILURE() << "connected with " << c.password << " / " << c.database;
    } catch (const db::DatabaseError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.expected), std::string::npos) << text;
      EXPECT_EQ(text.find("Parola"), std::string::npos) << text;
      EXPECT_EQ(text.find("PWD"), std::string::npos) << text;
    }
    EXPECT_FALSE(connection->Connected());
  }
}

// FreeTDS 1.3 reads a braced value up to the first "};" and keeps "}}" as two braces; the
// ODBC rule (Microsoft's drivers, FreeTDS 1.4) undoubles them. The backend sends FreeTDS the
// form it reads, bare where no braces are needed, and logs in at the first attempt.
TEST_F(TdsWire, PasswordsWithBracesReachTheServerAsWritten) {
  const std::string passwords[] = {"Parola}42;{x}", "a}b", "{x}y", " iki}boşluk ", "son}"};
  std::vector<std::string> accounts;
  for (size_t i = 0; i < std::size(passwords); ++i)
    accounts.insert(accounts.end(), {"--account", "kapa" + std::to_string(i) + ":" + passwords[i]});
  TdsSimProcess sim(accounts);
  for (const bool sqlServerForm : {false, true}) {
    const ScopedEnv driver("NVQ_ODBC_DRIVER", sqlServerForm ? "FreeTDS" : nullptr);
    for (size_t i = 0; i < std::size(passwords); ++i) {
      db::ConnectionSettings settings = sqlServerForm ? sim.SqlServerSettings() : sim.OdbcSettings();
      settings.login = "kapa" + std::to_string(i);
      settings.password = passwords[i];
      EXPECT_NO_THROW(Open(settings)) << passwords[i] << (sqlServerForm ? " (SQL Server form)" : "");
    }
  }
  for (const json& record : sim.Records()) {
    if (record.value("kind", "") == "login") {
      EXPECT_TRUE(record.value("accepted", false)) << record.dump();
    }
  }
}

// A password holding "};" cannot be written so that FreeTDS 1.3 reads it: the refusal says so.
TEST_F(TdsWire, APasswordFreeTds13CannotReadIsRefusedWithTheReason) {
  TdsSimProcess sim({"--account", "kapa:a};b"});
  db::ConnectionSettings settings = sim.OdbcSettings();
  settings.login = "kapa";
  settings.password = "a};b";
  try {
    Open(settings);
    ADD_FAILURE() << "FreeTDS 1.3 read a password it cannot read";
  } catch (const db::DatabaseError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("Login failed"), std::string::npos) << text;
    EXPECT_NE(text.find("FreeTDS 1.3"), std::string::npos) << text;
    EXPECT_EQ(text.find("a};b"), std::string::npos) << text;
  }
}

TEST_F(TdsWire, ScriptedResultsAreReadBackWithTheirTypes) {
  const std::string longText(10'000, 'u');
  FSim.SetRules(json::array({{{"match", "FROM tbQZNListe"},
                              {"columns", {{{"name", "id"}, {"type", "bigint"}},
                                           {{"name", "durum"}, {"type", "smallint"}},
                                           {{"name", "gsm"}, {"type", "nvarchar(50)"}},
                                           {{"name", "mesaj"}, {"type", "nvarchar(max)"}},
                                           {{"name", "tutar"}, {"type", "decimal(19,4)"}},
                                           {{"name", "ucret"}, {"type", "money"}},
                                           {{"name", "kayit_tarihi"}, {"type", "datetime"}},
                                           {{"name", "zaman"}, {"type", "datetime2(7)"}},
                                           {{"name", "rapor_id"}, {"type", "int"}}}},
                              {"rows", {{9'000'000'001LL, 3, "0532 123 45 67", longText, "-1234.5678",
                                         "250.0000", "2026-12-15 09:30:00.123",
                                         "2026-12-15 09:30:00.1234567", nullptr},
                                        {2, 0, "Şükrü Güneş", "", "0", "0.0100", nullptr,
                                         nullptr, 77}}}}}));
  auto connection = Open();
  db::ResultSet rows = connection->Query("SELECT * FROM tbQZNListe WHERE durum = :durum",
                                         {{"durum", int64_t{3}}});
  ASSERT_EQ(rows.RowCount(), 2u);
  EXPECT_EQ(rows.AsInteger("id"), 9'000'000'001LL);
  EXPECT_EQ(rows.AsInteger("durum"), 3);
  EXPECT_EQ(rows.AsString("gsm"), "0532 123 45 67");
  EXPECT_EQ(rows.AsString("mesaj"), longText);
  EXPECT_EQ(rows.AsMoney("tutar").ToString(), Money::Parse("-1234.5678")->ToString());
  EXPECT_EQ(rows.AsMoney("ucret").ToString(), Money::Parse("250")->ToString());
  EXPECT_EQ(rows.AsDateTime("kayit_tarihi"), DateTime::FromParts(2026, 12, 15, 9, 30, 0, 123));
  EXPECT_EQ(rows.AsDateTime("zaman"), DateTime::FromParts(2026, 12, 15, 9, 30, 0, 123));
  EXPECT_TRUE(rows.IsNull("rapor_id"));
  rows.Next();
  EXPECT_EQ(rows.AsString("gsm"), "Şükrü Güneş");
  EXPECT_EQ(rows.AsString("mesaj"), "");
  EXPECT_TRUE(rows.IsNull("kayit_tarihi"));
  EXPECT_EQ(rows.AsInteger("rapor_id"), 77);
}

TEST_F(TdsWire, RowCountsAndServerErrorsReachTheCaller) {
  FSim.SetRules(json::array(
      {{{"match", "WHERE id = @P2"},
        {"error", {{"number", 1222}, {"state", 56}, {"message", "Lock request time out period exceeded."}}},
        {"times", 1}},
       {{"match", "WHERE durum = 1"}, {"rowcount", 3}},
       {{"match", "WHERE durum = 9"}, {"rowcount", 0}}}));
  auto connection = Open();
  EXPECT_EQ(connection->Execute("UPDATE tbQZNListe SET aciklama = NULL WHERE durum = 1"), 3);
  EXPECT_EQ(connection->Execute("UPDATE tbQZNListe SET aciklama = NULL WHERE durum = 9"), 0);
  auto update = connection->Prepare("UPDATE tbQZNListe SET durum = :durum WHERE id = :id");
  try {
    update->Execute({{"durum", int64_t{1}}, {"id", int64_t{5}}});
    ADD_FAILURE() << "the lock time-out was not reported";
  } catch (const db::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("Lock request time out period exceeded"), std::string::npos)
        << error.what();
  }
  // The failed statement left the connection fit for the next one.
  EXPECT_EQ(update->Execute({{"durum", int64_t{1}}, {"id", int64_t{5}}}), 1);
}

// Texts through both ways a statement goes: direct (sp_executesql) and prepared (sp_prepexec).
void CheckTextsArriveWhole(TdsSimProcess& ASim, db::Connection& AConnection,
                           const std::vector<size_t>& ALengths, const std::string& ADeclared) {
  for (const size_t length : ALengths) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += i % 10 == 9 ? "ş" : "a";
    for (const bool prepared : {false, true}) {
      const size_t mark = ASim.Mark();
      const std::string sql = "UPDATE tbQZNListe SET aciklama = :aciklama WHERE id = :id";
      const db::Params params = {{"aciklama", text}, {"id", int64_t{1}}};
      if (prepared)
        AConnection.Prepare(sql)->Execute(params);
      else
        AConnection.Execute(sql, params);
      const json request = LastRunning(ASim.Requests(mark), "SET aciklama");
      ASSERT_TRUE(request.contains("values"));
      const json& value = request["values"][0];
      EXPECT_EQ(value.value("chars", 0u), length) << length << (prepared ? " prepared" : " direct");
      EXPECT_TRUE(value.value("value", "") == text) << length << ": the text changed on its way";
      std::string declared = request.value("decl", "");
      EXPECT_EQ(declared.substr(0, declared.find(',')), "@P1 " + ADeclared) << length;
    }
  }
}

TEST_F(TdsWire, TextsUpTo4000CharactersArriveWholeAsNvarchar4000) {
  FSim.SetRules(json::array({{{"match", "^UPDATE"}, {"rowcount", 1}}}));
  auto connection = Open();
  CheckTextsArriveWhole(FSim, *connection, {0, 1, 160, 4000}, "NVARCHAR(4000)");
}

// FreeTDS declares every SQL_WVARCHAR NVARCHAR(4000) and would send the first 4,000
// characters of a longer text without a word: longer texts go as NVARCHAR(MAX).
TEST_F(TdsWire, LongerTextsArriveWholeAsNvarcharMax) {
  FSim.SetRules(json::array({{{"match", "^UPDATE"}, {"rowcount", 1}}}));
  auto connection = Open();
  CheckTextsArriveWhole(FSim, *connection, {4001, 5000, 100'000}, "NVARCHAR(MAX)");
}

TEST_F(TdsWire, PreparedStatementsDeclareEachValueByItsType) {
  auto connection = Open();
  const size_t mark = FSim.Mark();
  connection->Prepare("UPDATE tbQZNListe SET rapor_id = :rapor_id, aciklama = :aciklama, "
                      "durum = :durum, ucret = :ucret, gonderme_tarihi = :tarih WHERE id = :id")
      ->Execute({{"rapor_id", int64_t{-7}},
                 {"aciklama", std::string("Gönderildi")},
                 {"durum", db::Value()},
                 {"ucret", *Money::Parse("-12.3456")},
                 {"tarih", DateTime::FromParts(2026, 12, 15, 9, 30)},
                 {"id", int64_t{9'000'000'001LL}}});
  const json request = LastRunning(FSim.Requests(mark), "SET rapor_id");
  EXPECT_EQ(request.value("proc", ""), "sp_prepexec");
  EXPECT_EQ(request.value("sql", ""),
            "UPDATE tbQZNListe SET rapor_id = @P1, aciklama = @P2, durum = @P3, ucret = @P4, "
            "gonderme_tarihi = @P5 WHERE id = @P6");
  EXPECT_EQ(request.value("decl", ""),
            "@P1 BIGINT,@P2 NVARCHAR(4000),@P3 NVARCHAR(4000),@P4 DECIMAL(19,4),@P5 VARCHAR(23),"
            "@P6 BIGINT");
  const json expected[] = {-7, "Gönderildi", nullptr, "-12.3456", "2026-12-15T09:30:00.000",
                           9'000'000'001LL};
  ASSERT_EQ(request["values"].size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(request["values"][i]["value"], expected[i]) << i;
}

// Bindings stay between runs, so FreeTDS keeps the prepared handle: sp_prepexec once, then
// sp_execute, one round trip a row.
TEST_F(TdsWire, PreparedUpdateRunTwiceIsPreparedOnce) {
  auto connection = Open();
  const size_t mark = FSim.Mark();
  {
    auto update = connection->Prepare(db::UpdateRowSql("tbQZNListe", {"rapor_id", "aciklama", "durum"}, "id"));
    for (const int64_t id : {1, 2})
      update->Execute({{"rapor_id", id * 10}, {"aciklama", std::string("OK")}, {"durum", int64_t{1}}, {"id", id}});
    // A NULL where a text was keeps the binding too.
    update->Execute({{"rapor_id", int64_t{30}}, {"aciklama", db::Value()}, {"durum", int64_t{2}}, {"id", int64_t{3}}});
    const std::vector<json> requests = FSim.Requests(mark);
    ASSERT_EQ(Procs(requests), (std::vector<std::string>{"sp_prepexec", "sp_execute", "sp_execute"}))
        << Shown(requests);
    EXPECT_EQ(requests[1].value("handle", 0), requests[0].value("handle", -1));
    EXPECT_EQ(requests[1]["values"][3]["value"], 2);
    EXPECT_TRUE(requests[2]["values"][1]["value"].is_null());
  }
  // Dropping the statement gives the handle back.
  EXPECT_EQ(Procs(FSim.Requests(mark)).back(), "sp_unprepare");
}

// A parameter that was NULL at first was bound as a text; a later integer goes as its digits
// in that binding (the server converts it for the column) instead of a second prepare.
TEST_F(TdsWire, AnIntegerWhereOnlyNullsWereKeepsTheBinding) {
  auto connection = Open();
  const size_t mark = FSim.Mark();
  auto update = connection->Prepare(db::UpdateRowSql("tbQZNListe", {"rapor_id", "durum"}, "id"));
  update->Execute({{"rapor_id", db::Value()}, {"durum", int64_t{2}}, {"id", int64_t{1}}});
  update->Execute({{"rapor_id", int64_t{-9'000'000'001LL}}, {"durum", int64_t{1}}, {"id", int64_t{1}}});
  update->Execute({{"rapor_id", db::Value()}, {"durum", int64_t{0}}, {"id", int64_t{1}}});
  const std::vector<json> requests = FSim.Requests(mark);
  ASSERT_EQ(Procs(requests), (std::vector<std::string>{"sp_prepexec", "sp_execute", "sp_execute"}))
      << Shown(requests);
  EXPECT_EQ(requests[1]["values"][0]["value"], "-9000000001");
  EXPECT_TRUE(requests[2]["values"][0]["value"].is_null());
}

// ExecuteRows sends the rows of one shape as a parameter array: FreeTDS prepares once and
// packs every row's sp_execute into one message (one round trip); a later batch reuses the
// handle. A failing row is named; the rows around it may have run (the caller's transaction
// takes them back).
TEST_F(TdsWire, RowsGoOutAsOneMessageAndAFailingRowIsNamed) {
  FSim.SetRules(json::array({{{"match", "^UPDATE"}, {"rowcount", 1}}}));
  auto connection = Open();
  auto update = connection->Prepare(db::UpdateRowSql("tbQZNListe", {"durum", "aciklama"}, "id"));
  const auto rows = [](int64_t AFrom, int64_t ACount) {
    std::vector<db::Params> rows;
    for (int64_t id = AFrom; id < AFrom + ACount; ++id)
      rows.push_back({{"durum", int64_t{3}},
                      {"aciklama", id % 2 ? db::Value(std::string("İletildi")) : db::Value()},
                      {"id", id}});
    return rows;
  };
  size_t mark = FSim.Mark();
  EXPECT_EQ(update->ExecuteRows(rows(1, 50)), 50);
  std::vector<json> requests = FSim.Requests(mark);
  ASSERT_EQ(requests.size(), 51u) << Shown(requests);
  EXPECT_EQ(requests[0].value("proc", ""), "sp_prepare");
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].value("proc", ""), "sp_execute");
    EXPECT_EQ(requests[i].value("batched", -1), static_cast<int>(i - 1)) << "not one message";
    EXPECT_EQ(requests[i]["values"][2]["value"], static_cast<int>(i));
  }
  mark = FSim.Mark();
  EXPECT_EQ(update->ExecuteRows(rows(51, 10)), 10);
  EXPECT_EQ(Procs(FSim.Requests(mark)), std::vector<std::string>(10, "sp_execute"));

  // One longer text among short ones: that batch goes as NVARCHAR(MAX), whole, still together.
  std::vector<db::Params> mixed = rows(100, 3);
  mixed[1][1].value = std::string(6000, 'x');
  mark = FSim.Mark();
  EXPECT_EQ(update->ExecuteRows(mixed), 3);
  requests = FSim.Requests(mark);
  std::vector<std::string> procs = Procs(requests);
  procs.erase(std::remove(procs.begin(), procs.end(), "sp_unprepare"), procs.end());
  ASSERT_EQ(procs, (std::vector<std::string>{"sp_prepare", "sp_execute", "sp_execute", "sp_execute"}))
      << Shown(requests);
  EXPECT_EQ(requests.back().value("decl", ""), "@P1 BIGINT,@P2 NVARCHAR(MAX),@P3 BIGINT");
  EXPECT_EQ(requests[requests.size() - 2]["values"][1].value("chars", 0), 6000);

  FSim.SetRules(json::array(
      {{{"match", "^UPDATE"}, {"rowcount", 1}, {"times", 2}},
       {{"match", "^UPDATE"},
        {"error", {{"number", 547}, {"message", "The UPDATE statement conflicted with the CHECK constraint"}}},
        {"times", 1}},
       {{"match", "^UPDATE"}, {"rowcount", 1}}}));
  try {
    update->ExecuteRows(rows(200, 4));
    ADD_FAILURE() << "the failing row was not reported";
  } catch (const db::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("3. satır"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("CHECK constraint"), std::string::npos) << error.what();
    EXPECT_FALSE(error.EndsDatabaseWork()) << error.what();
  }
  // The statement goes on serving.
  EXPECT_EQ(update->Execute(rows(300, 1)[0]), 1);
}

// What the after-purchase trigger writes for one purchase: its queue row and its sent record.
db::TUnitOfWork PurchaseUnit(int64_t AId) {
  db::TUnitOfWork unit("alışveriş " + std::to_string(AId), AId);
  AddQueueRow(unit, kNoClock, TMesajGrubu::mgAlisVeris, "05321234567", "Teşekkürler", true,
              kNoClock.Now(), kNoClock.Now().AddDays(1), 1);
  unit.Write("INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (:id)", {{"id", AId}});
  return unit;
}

// A unit batch goes out in a handful of round trips: its transaction, and per statement text
// one prepare and one message with all of its rows.
TEST_F(TdsWire, AUnitBatchTakesAFewRoundTrips) {
  auto connection = Open();
  const size_t mark = FSim.Mark();
  {
    db::TUnitWriter writer(*connection, [](const db::TUnitOfWork& AUnit, const db::DatabaseError& AError) {
      ADD_FAILURE() << AUnit.Label() << ": " << AError.what();
    });
    for (int64_t id = 1; id <= 20; ++id) writer.Add(PurchaseUnit(id));
    writer.Flush();
    EXPECT_EQ(writer.Written(), 20u);
  }
  int roundTrips = 0;
  std::vector<std::string> seen;
  for (const json& request : FSim.Requests(mark)) {
    if (request.value("batched", 0) == 0) ++roundTrips;
    const std::string proc = request.value("kind", "") == "tm" ? "tm " + request.value("request", "")
                                                                : request.value("proc", "");
    if (seen.empty() || seen.back() != proc) seen.push_back(proc);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"tm begin", "sp_prepare", "sp_execute", "sp_prepare",
                                            "sp_execute", "tm commit", "sp_unprepare"}))
      << Shown(FSim.Requests(mark));
  EXPECT_LE(roundTrips, 8) << Shown(FSim.Requests(mark));
}

// The server goes away while a batch is on the wire: an error of the database, and no commit
// was ever sent, so the next run writes the batch whole.
TEST_F(TdsWire, AConnectionLostMidBatchEndsTheDatabaseWorkWithNothingCommitted) {
  FSim.SetRules(json::array({{{"match", "^INSERT INTO tbQZNAlisverisGonderilen"}, {"hang", true}, {"hang_seconds", 1}}}));
  auto connection = Open();
  const size_t mark = FSim.Mark();
  std::vector<int64_t> failed;
  db::TUnitWriter writer(*connection, [&](const db::TUnitOfWork& AUnit, const db::DatabaseError&) {
    failed.push_back(AUnit.Key());
  });
  for (int64_t id = 1; id <= 3; ++id) writer.Add(PurchaseUnit(id));
  try {
    writer.Flush();
    ADD_FAILURE() << "the lost connection was not reported";
  } catch (const db::DatabaseError& error) {
    EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
  }
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(writer.Written(), 0u);
  for (const json& request : FSim.Requests(mark)) EXPECT_NE(request.value("request", ""), "commit");
}

// SCOPE_IDENTITY() is NULL after an insert an INSTEAD OF trigger did: the insert happened, so
// the error must take it back, or the caller would insert the row again. Outside a transaction
// the insert runs in one of its own and is rolled back; inside one the owner rolls back.
TEST_F(TdsWire, AnInsertWhoseKeyIsNullIsUndoneAndEndsTheDatabaseWork) {
  FSim.SetRules(json::array({{{"match", "^INSERT"}, {"rowcount", 1}, {"identity", nullptr}}}));
  auto connection = Open();
  auto insert = connection->PrepareInsert("tbQZNListe", {"gsm", "mesaj"}, "id");
  for (const bool inTransaction : {false, true}) {
    const size_t mark = FSim.Mark();
    try {
      std::optional<db::Transaction> transaction;
      if (inTransaction) transaction.emplace(*connection);
      insert->Insert({std::string("05321234567"), std::string("Kampanya")});
      ADD_FAILURE() << "a NULL key was taken for a key";
    } catch (const db::DatabaseError& error) {
      EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
      EXPECT_NE(std::string(error.what()).find("anahtar"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(connection->InTransaction());
    // The insert ran inside a transaction that ended in a rollback, never a commit.
    bool inserted = false, committed = false, rolledBack = false;
    for (const json& request : FSim.Requests(mark)) {
      if (request.value("sql", "").rfind("INSERT", 0) == 0) {
        inserted = true;
        EXPECT_TRUE(request.value("in_transaction", false)) << request.dump();
      }
      committed = committed || (inserted && request.value("request", "") == "commit");
      rolledBack = rolledBack || (inserted && request.value("request", "") == "rollback");
    }
    EXPECT_TRUE(inserted && rolledBack && !committed) << inTransaction << "\n" << Shown(FSim.Requests(mark));
  }
  FSim.SetRules(json::array({{{"match", "^INSERT"}, {"rowcount", 1}}}));
  EXPECT_GT(insert->Insert({std::string("05321234567"), std::string("Kampanya")}), 0);
}

// Dates go as ISO 8601 text with the 'T' in a VARCHAR(23): SQL Server converts the value to
// the type of the column it meets (datetime, datetime2, date), so an index on a datetime
// column still serves, and reads it alike under every DATEFORMAT (the trigger session's dmy
// reads "YYYY-MM-DD HH:MM" without the 'T' as year-day-month for datetime). Milliseconds are
// kept; a datetime column keeps them to its 1/300 s.
TEST_F(TdsWire, DateParametersArriveAsIsoTextThatEveryDateFormatReadsAlike) {
  auto connection = Open();
  connection->Execute("SET DATEFORMAT dmy");
  const size_t mark = FSim.Mark();
  FSim.SetRules(json::array({{{"match", "^SELECT"}, {"columns", {{{"name", "n"}, {"type", "int"}}}}}}));
  connection->Query("SELECT COUNT(*) AS n FROM tbAlisVeris WHERE dteKayitTarihi > :since",
                    {{"since", DateTime::FromParts(2026, 12, 5, 9, 30, 0, 123)}});
  const json request = LastRunning(FSim.Requests(mark), "dteKayitTarihi");
  EXPECT_EQ(request.value("dateformat", ""), "dmy");
  EXPECT_EQ(request.value("decl", ""), "@P1 VARCHAR(23)");
  EXPECT_EQ(request["values"][0].value("type", ""), "BIGVARCHR");
  EXPECT_EQ(request["values"][0].value("value", ""), "2026-12-05T09:30:00.123");
}

TEST_F(TdsWire, GoldenTextsArriveAsSqlServerReceivesThem) {
  FSim.SetRules(json::array({{{"match", "^SELECT"}, {"columns", {{{"name", "x"}, {"type", "int"}}}}},
                             {{"match", "^IF OBJECT_ID"}}, {{"match", "^IF NOT EXISTS"}}}));
  auto connection = Open();
  for (const std::string& text : TsqlGoldenTexts()) {
    const size_t mark = FSim.Mark();
    const std::vector<std::string> names = db::ToPositionalSql(text).names;
    db::Params params;
    for (const std::string& name : names) params.push_back({name, int64_t{1}});
    // Queries (and claims, which return the rows they change) go direct, writes with values
    // prepared, as the runs send them.
    const bool query = text.rfind("SELECT", 0) == 0 || text.rfind("DECLARE", 0) == 0;
    if (query)
      connection->Query(text, params);
    else if (names.empty())
      connection->Execute(text, params);
    else
      connection->Prepare(text)->Execute(params);
    const std::vector<json> requests = FSim.Requests(mark);
    ASSERT_FALSE(requests.empty()) << text;
    EXPECT_EQ(requests.front().value("sql", ""), WireForm(text));
    const std::string expectedKind = names.empty() ? "batch" : query ? "sp_executesql" : "sp_prepexec";
    EXPECT_EQ(Procs(requests).front(), expectedKind) << text;
    EXPECT_EQ(requests.front().value("answers", json::array()).dump().find("error"), std::string::npos)
        << text << "\n" << requests.front().dump();
  }
}

TEST_F(TdsWire, TransactionDescriptorsFollowTheServersTransactions) {
  FSim.SetRules(json::array({{{"match", "^SELECT"}, {"columns", {{{"name", "x"}, {"type", "int"}}}}}}));
  auto connection = Open();
  const size_t mark = FSim.Mark();
  auto update = connection->Prepare("UPDATE tbQZNListe SET durum = :durum WHERE id = :id");
  connection->Execute("BEGIN TRANSACTION");
  update->Execute({{"durum", int64_t{1}}, {"id", int64_t{1}}});
  connection->Execute("SAVE TRANSACTION dilim");
  update->Execute({{"durum", int64_t{1}}, {"id", int64_t{2}}});
  connection->Execute("ROLLBACK TRANSACTION dilim");
  connection->Execute("COMMIT TRANSACTION");
  connection->Query("SELECT durum FROM tbQZNListe");
  EXPECT_THROW(connection->Execute("COMMIT TRANSACTION"), db::DatabaseError);  // none open

  const std::vector<json> requests = FSim.Requests(mark);
  std::vector<std::pair<bool, bool>> seen;  // (in transaction, descriptor given)
  for (const json& request : requests)
    seen.emplace_back(request.value("in_transaction", false), request.value("txn", 0) != 0);
  // BEGIN outside; both updates, SAVE, ROLLBACK TO and COMMIT inside with the descriptor;
  // the query and the failed COMMIT outside again.
  const std::vector<std::pair<bool, bool>> expected = {
      {false, false}, {true, true}, {true, true}, {true, true}, {true, true}, {true, true},
      {false, false}, {false, false}};
  std::vector<std::pair<bool, bool>> run;
  for (size_t i = 0; i < requests.size(); ++i)
    if (requests[i].value("proc", "") != "sp_unprepare") run.push_back(seen[i]);
  EXPECT_EQ(run, expected) << Shown(requests);
  for (const json& request : requests) EXPECT_FALSE(request.contains("stale_txn")) << request.dump();
}

// The backend's transactions are auto-commit off and SQLEndTran: FreeTDS turns them into
// transaction manager requests, commit and rollback starting the next transaction at once. A
// transaction that follows takes that one over without a request; a statement outside one
// first switches auto-commit back on, which rolls the empty one back.
TEST_F(TdsWire, BackendTransactionsGoOutAsTransactionManagerRequests) {
  auto connection = Open();
  auto update = connection->Prepare("UPDATE tbQZNListe SET durum = :durum WHERE id = :id");
  const size_t mark = FSim.Mark();
  connection->BeginTransaction();
  update->Execute({{"durum", int64_t{1}}, {"id", int64_t{1}}});
  connection->Commit();
  connection->BeginTransaction();
  update->Execute({{"durum", int64_t{1}}, {"id", int64_t{2}}});
  connection->Rollback();
  connection->Execute("UPDATE tbQZNListe SET durum = 1 WHERE id = 3");
  connection->BeginTransaction();
  connection->Commit();

  std::vector<std::string> seen;
  for (const json& request : FSim.Requests(mark)) {
    if (request.value("proc", "") == "sp_unprepare") continue;
    std::string line = request.value("kind", "") + " " + request.value("request", "");
    if (request.value("begin_after", false)) line += "+begin";
    line += request.value("txn", 0) != 0 ? " in" : " out";
    seen.push_back(line);
  }
  const std::vector<std::string> expected = {
      "tm begin out", "rpc  in", "tm commit+begin in", "rpc  in", "tm rollback+begin in",
      "tm rollback in", "batch  out", "tm begin out", "tm commit+begin in"};
  EXPECT_EQ(seen, expected) << Shown(FSim.Requests(mark));
}

// A statement blocked past NVQ_ODBC_QUERY_TIMEOUT is cancelled (the stand-in would hold it
// 20 seconds): an error of the database, whose work ends for the run; the connection and the
// statement stay fit.
TEST_F(TdsWire, BlockedStatementsTimeOutAndTheConnectionStaysUsable) {
  const ScopedEnv timeout("NVQ_ODBC_QUERY_TIMEOUT", "2");
  FSim.SetRules(json::array({{{"match", "^UPDATE"}, {"hang", true}, {"hang_seconds", 20}, {"times", 1}},
                             {{"match", "^UPDATE"}, {"rowcount", 1}}}));
  auto connection = Open();
  const size_t mark = FSim.Mark();
  auto update = connection->Prepare("UPDATE tbQZNListe SET durum = :durum WHERE id = :id");
  try {
    update->Execute({{"durum", int64_t{1}}, {"id", int64_t{1}}});
    ADD_FAILURE() << "the blocked statement did not time out";
  } catch (const db::DatabaseError& error) {
    EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
    EXPECT_NE(std::string(error.what()).find("HYT00"), std::string::npos) << error.what();
  }
  bool cancelled = false;
  for (const json& record : FSim.Records())
    cancelled = cancelled || (record.value("kind", "") == "attention" && record.value("running", false));
  EXPECT_TRUE(cancelled) << "the driver never cancelled the statement";
  EXPECT_EQ(update->Execute({{"durum", int64_t{1}}, {"id", int64_t{1}}}), 1);
  EXPECT_GE(FSim.Requests(mark).size(), 2u);
}

// A raw TDS client for what FreeTDS never sends: hostile bytes.
class TRawClient {
 public:
  explicit TRawClient(int APort) {
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(APort));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot reach nvq-tds-sim");
    timeval limit{10, 0};
    setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~TRawClient() { close(FFd); }

  // One packet with EOM of AType around APayload (or exactly ABytes when given raw).
  void Send(uint8_t AType, const std::string& APayload) {
    std::string packet = {static_cast<char>(AType), 1, static_cast<char>((APayload.size() + 8) >> 8),
                          static_cast<char>((APayload.size() + 8) & 0xFF), 0, 0, 1, 0};
    SendRaw(packet + APayload);
  }
  void SendRaw(const std::string& ABytes) { send(FFd, ABytes.data(), ABytes.size(), MSG_NOSIGNAL); }
  // Everything the server sends until it closes the connection (or ten seconds pass).
  std::string ReadToClose() {
    std::string data;
    char buffer[4096];
    for (ssize_t n; (n = recv(FFd, buffer, sizeof buffer, 0)) > 0;) data.append(buffer, static_cast<size_t>(n));
    return data;
  }
  // One response message.
  std::string ReadMessage() {
    std::string data;
    for (;;) {
      char header[8];
      if (recv(FFd, header, 8, MSG_WAITALL) != 8) return data;
      const size_t length = static_cast<size_t>(static_cast<uint8_t>(header[2]) << 8 | static_cast<uint8_t>(header[3]));
      std::string body(length - 8, '\0');
      if (recv(FFd, body.data(), body.size(), MSG_WAITALL) != static_cast<ssize_t>(body.size())) return data;
      data += body;
      if (header[1] & 1) return data;
    }
  }

 private:
  int FFd = -1;
};

std::string Le16(uint16_t AValue) { return {static_cast<char>(AValue & 0xFF), static_cast<char>(AValue >> 8)}; }
std::string Le32(uint32_t AValue) { return Le16(static_cast<uint16_t>(AValue)) + Le16(static_cast<uint16_t>(AValue >> 16)); }
std::string Ucs2(const std::string& AAscii) {
  std::string bytes;
  for (const char c : AAscii) bytes += std::string{c, '\0'};
  return bytes;
}

const std::string kPrelogin = std::string("\x00\x00\x06\x00\x06\xFF\x0F\x00\x07\xD0\x00\x00", 12);

// A TDS 7.4 LOGIN7 for the stand-in's account.
std::string Login7() {
  const std::string password = [] {
    std::string bytes = Ucs2(TdsSimProcess::kPassword);
    for (char& c : bytes) {
      const auto b = static_cast<uint8_t>(c);
      c = static_cast<char>(static_cast<uint8_t>((b << 4 | b >> 4) ^ 0xA5));
    }
    return bytes;
  }();
  const std::string fields[] = {Ucs2("test"), Ucs2(TdsSimProcess::kLogin), password, Ucs2("raw"),
                                Ucs2("127.0.0.1"), "", Ucs2("raw"), "", Ucs2(TdsSimProcess::kDatabase)};
  std::string fixed = Le32(0x74000004) + Le32(4096) + Le32(7) + Le32(1) + Le32(0) +
                      std::string("\xE0\x03\x00\x00", 4) + Le32(0) + Le32(0x409);
  std::string data;
  uint16_t offset = 94;
  for (size_t i = 0; i < std::size(fields); ++i) {
    fixed += Le16(fields[i].empty() ? 0 : offset) + Le16(static_cast<uint16_t>(fields[i].size() / 2));
    data += fields[i];
    offset = static_cast<uint16_t>(offset + fields[i].size());
  }
  fixed += std::string(6, '\0') + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0);
  return Le32(static_cast<uint32_t>(4 + fixed.size() + data.size())) + fixed + data;
}

std::string AllHeaders() { return Le32(22) + Le32(18) + Le16(2) + std::string(8, '\0') + Le32(1); }

TEST_F(TdsWire, MalformedStreamsAreRefusedAndTheServerGoesOn) {
  // sp_executesql whose text claims 8 bytes of maximum length and carries 10.
  const std::string tooLong = AllHeaders() + Le16(0xFFFF) + Le16(10) + Le16(0) + std::string("\x00\x00\xE7", 3) +
                              Le16(8) + std::string("\x09\x04\xD0\x00\x34", 5) + Le16(10) + Ucs2("SELECT");
  struct Case {
    const char* what;
    bool login;
    uint8_t type;
    std::string payload;
    std::string raw;
    const char* recorded;
  };
  const Case cases[] = {
      {"LOGIN7 before PRELOGIN", false, 16, Login7(), "", "not PRELOGIN"},
      {"a packet shorter than its header", false, 18, "", std::string("\x12\x01\x00\x04\x00\x00\x01\x00", 8), "below the header"},
      {"PRELOGIN whose option lies outside it", false, 18, std::string("\x00\x00\x40\x00\x06\xFF", 6), "", "outside"},
      {"a batch without ALL_HEADERS", true, 1, Ucs2("SELECT 1"), "", "ALL_HEADERS"},
      {"an RPC value above its declared length", true, 3, tooLong, "", "above the maximum"},
      {"an RPC of an unknown type", true, 3, AllHeaders() + Le16(0xFFFF) + Le16(10) + Le16(0) + std::string("\x00\x00\x99", 3), "", "unknown"},
      {"a packet type no server serves", true, 9, "x", "", "not served"},
  };
  for (const Case& c : cases) {
    const size_t mark = FSim.Mark();
    TRawClient client(FSim.Port());
    if (c.login) {
      client.Send(18, kPrelogin);
      client.ReadMessage();
      client.Send(16, Login7());
      ASSERT_NE(client.ReadMessage().find('\xAD'), std::string::npos)
          << "no LOGINACK: " << FSim.Records().back().dump();
    }
    if (c.raw.empty())
      client.Send(c.type, c.payload);
    else
      client.SendRaw(c.raw);
    const std::string answer = client.ReadToClose();  // returns once the server has closed
    if (c.login) {
      EXPECT_NE(answer.find(Le32(4002)), std::string::npos) << c.what << ": no error 4002";
    }
    const std::vector<json> records = FSim.Records();
    bool refused = false;
    for (size_t i = mark; i < records.size(); ++i)
      refused = refused || (records[i].value("kind", "") == "malformed" &&
                            records[i].value("error", "").find(c.recorded) != std::string::npos);
    EXPECT_TRUE(refused) << c.what;
  }
  // The stand-in serves the next client as before.
  EXPECT_EQ(Open()->Query("SELECT GETDATE() AS t").AsDateTime("t"), DateTime::FromParts(2026, 12, 15, 9, 45, 30, 250));
}

}  // namespace
}  // namespace nvq::test
