// Requests on the wire to SQL Server, counted by nvq-tds-sim through FreeTDS: round trips
// (request messages, one wait for the server each; 0.3-0.5 ms on a LAN before the server does
// any work) and the calls they carried, per 1,000 rows.
//  - The runs as the code on this branch makes them: 1,000 messages queued as the
//    after-purchase trigger queues them (a unit of work per purchase written by the real
//    TUnitWriter), 1,000 rows claimed, sent and then reported by the real TSMSGonder and
//    TSMSRapor (the gateway is nvq-gateway-sim, reached over one kept connection). Rollbacks
//    are counted apart: on this path nothing fails, so there must be none.
//  - The statement shapes themselves, three ways each: prepared again for every row (how the
//    backend ran every statement before: sp_prepexec + sp_unprepare a row), bound once and run
//    row by row (sp_execute a row), and ExecuteRows in one transaction (parameter arrays: one
//    prepare and one message for the batch). The shapes are the queue insert, and the sender's
//    and the collector's row UPDATEs, which together make a sent-and-reported row.
// Usage: tds_requests_bench [ROWS]   (default 1000)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "db/unit_of_work.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "queue/queue_writer.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/tds_sim_process.h"

namespace {

using nlohmann::json;

struct TCount {
  int RoundTrips = 0;  // request messages: one wait for the server each
  int Calls = 0;       // SQL batches, RPC calls and transaction requests they carried
  std::map<std::string, int> ByKind;

  TCount& operator+=(const TCount& AOther) {
    RoundTrips += AOther.RoundTrips;
    Calls += AOther.Calls;
    for (const auto& [kind, n] : AOther.ByKind) ByKind[kind] += n;
    return *this;
  }
};

TCount CountSince(const nvq::test::TdsSimProcess& ASim, size_t AMark) {
  TCount count;
  for (const json& request : ASim.Requests(AMark)) {
    ++count.Calls;
    // The RPC calls a driver batches into one message share its round trip.
    if (request.value("batched", 0) == 0) ++count.RoundTrips;
    const std::string kind = request.value("kind", "");
    ++count.ByKind[kind == "rpc" ? request.value("proc", "") : kind == "tm" ? "tm " + request.value("request", "") : kind];
  }
  return count;
}

void Print(const char* AWhat, const TCount& ACount, int ARows) {
  const double per = 1000.0 / ARows;
  std::printf("  %-44s %7.0f round trips %7.0f calls  (", AWhat, ACount.RoundTrips * per, ACount.Calls * per);
  const char* separator = "";
  for (const auto& [kind, n] : ACount.ByKind) {
    std::printf("%s%s %.0f", separator, kind.c_str(), n * per);
    separator = ", ";
  }
  std::printf(")\n");
}

json Column(const char* AName, const char* AType) { return {{"name", AName}, {"type", AType}}; }

// The three ways one statement text can carry ARows rows.
struct TShape {
  TCount PreparedEachRow, BoundOnce, Rows;
};

TShape MeasureShape(const nvq::test::TdsSimProcess& ASim, nvq::db::Connection& AConnection,
                    const std::string& ASql, const std::vector<nvq::db::Params>& ARows) {
  TShape shape;
  size_t mark = ASim.Mark();
  for (const nvq::db::Params& row : ARows) AConnection.Prepare(ASql)->Execute(row);
  shape.PreparedEachRow = CountSince(ASim, mark);

  mark = ASim.Mark();
  {
    const auto statement = AConnection.Prepare(ASql);
    for (const nvq::db::Params& row : ARows) statement->Execute(row);
  }
  shape.BoundOnce = CountSince(ASim, mark);

  mark = ASim.Mark();
  {
    const auto statement = AConnection.Prepare(ASql);
    nvq::db::Transaction transaction(AConnection);
    statement->ExecuteRows(ARows);
    transaction.Commit();
  }
  shape.Rows = CountSince(ASim, mark);
  return shape;
}

void PrintShape(const char* ATitle, const TShape& AShape, int ARows) {
  std::printf("%s\n", ATitle);
  Print("prepared again for every row (before)", AShape.PreparedEachRow, ARows);
  Print("bound once, row by row", AShape.BoundOnce, ARows);
  Print("ExecuteRows in one transaction (after)", AShape.Rows, ARows);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (rows <= 0) {
    std::fprintf(stderr, "usage: tds_requests_bench [ROWS]\n");
    return 2;
  }
  try {
    nvq::test::TdsSimProcess sim;
    nvq::test::GatewaySimProcess gateway({"--account", "bench:bench"});
    const nvq::FixedClock clock(nvq::DateTime::FromParts(2026, 12, 15, 9, 30));
    auto connection = nvq::db::MakeConnection(sim.OdbcSettings(), clock);
    connection->Connect();

    // Queued messages.
    size_t mark = sim.Mark();
    {
      nvq::db::TUnitWriter writer(*connection, [](const nvq::db::TUnitOfWork& AUnit,
                                                  const nvq::db::DatabaseError& AError) {
        throw std::runtime_error(AUnit.Label() + ": " + AError.what());
      });
      for (int i = 0; i < rows; ++i) {
        nvq::db::TUnitOfWork unit("Alışveriş " + std::to_string(i), i);
        nvq::AddQueueRow(unit, clock, nvq::TMesajGrubu::mgAlisVeris, "0532" + std::to_string(1'000'000 + i),
                         "Sayın Müşterimiz, alışverişiniz için teşekkür ederiz.", true, clock.Now(),
                         clock.Now().AddDays(1), 1);
        unit.Write("INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (:id)", {{"id", int64_t{i}}});
        writer.Add(std::move(unit));
      }
      writer.Flush();
    }
    const TCount queued = CountSince(sim, mark);

    // Sent rows: the waiting rows come from the stand-in as the claim's answer, the gateway
    // accepts them all. The sender claims slices until one comes back short.
    json waiting = json::array();
    for (int i = 1; i <= rows; ++i)
      waiting.push_back({i, "0532" + std::to_string(1'000'000 + i), "Sayın Müşterimiz, teşekkürler.",
                         "2026-12-15 09:00:00.000"});
    const json waitingColumns = {Column("id", "bigint"), Column("gsm", "nvarchar(max)"),
                                 Column("mesaj", "nvarchar(max)"), Column("kayit_tarihi", "datetime2(3)")};
    sim.SetRules(json::array(
        {{{"match", "^UPDATE"}, {"rowcount", 1}},
         {{"match", "SELECT MAX\\(id\\)"}, {"columns", {Column("son", "bigint")}}, {"rows", {{rows}}}},
         {{"match", "FROM @claimed"}, {"columns", waitingColumns}, {"rows", waiting}, {"times", 1}},
         {{"match", "FROM @claimed"}, {"columns", waitingColumns}, {"rows", json::array()}}}));
    nvq::TSMSAyarlari account;
    account.KullaniciAdi = "bench";
    account.Parola = "bench";
    const std::unique_ptr<nvq::ApiServiceSoap> client = gateway.Client(gateway.Settings(120));
    mark = sim.Mark();
    if (!nvq::TSMSGonder(*connection, account, *client, 1000, clock).SMSGonder())
      throw std::runtime_error("the gateway refused the send request");
    const TCount sent = CountSince(sim, mark);

    // Reported rows: the rows in state 1 carry the message ids the gateway gave.
    json accepted = json::array();
    std::vector<nvq::db::Params> sentUpdates, reportUpdates;
    for (const nvq::test::SimMessage& message : gateway.State().messages) {
      const int64_t id = std::atoll(message.eid.c_str());
      accepted.push_back({id, message.msgid});
      sentUpdates.push_back({{"rapor_id", int64_t{message.msgid}}, {"aciklama", std::string("OK")},
                             {"durum", int64_t{1}}, {"gonderme_tarihi", clock.Now()}, {"id", id},
                             {"belirsiz", std::string(nvq::kBelirsizGonderim)}});
      reportUpdates.push_back({{"durum", int64_t{3}}, {"aciklama", std::string("Mesaj iletildi")}, {"id", id}});
    }
    const json reportColumns = {Column("id", "bigint"), Column("rapor_id", "bigint")};
    sim.SetRules(json::array(
        {{{"match", "^UPDATE"}, {"rowcount", 1}},
         {{"match", "WHERE durum = 1"}, {"columns", reportColumns}, {"rows", accepted}, {"times", 1}},
         {{"match", "WHERE durum = 1"}, {"columns", reportColumns}, {"rows", json::array()}}}));
    mark = sim.Mark();
    if (!nvq::TSMSRapor(*connection, account, *client, 1000).RaporGetir())
      throw std::runtime_error("the gateway refused the report request");
    const TCount reported = CountSince(sim, mark);

    // The statement shapes themselves.
    sim.SetRules(json::array({{{"match", "^(INSERT|UPDATE)"}, {"rowcount", 1}}}));
    std::vector<nvq::db::Params> queueRows;
    std::string queueSql;
    for (int i = 0; i < rows; ++i) {
      nvq::db::TUnitOfWork unit;
      nvq::AddQueueRow(unit, clock, nvq::TMesajGrubu::mgAlisVeris, "0532" + std::to_string(1'000'000 + i),
                       "Sayın Müşterimiz, alışverişiniz için teşekkür ederiz.", true, clock.Now(),
                       clock.Now().AddDays(1), 1);
      auto [sql, values] = unit.Writes().front();
      queueSql = std::move(sql);
      queueRows.push_back(std::move(values));
    }
    const TShape insert = MeasureShape(sim, *connection, queueSql, queueRows);
    const TShape sentShape = MeasureShape(
        sim, *connection,
        "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, rapor_id = :rapor_id, "
        "gonderme_tarihi = :gonderme_tarihi WHERE id = :id AND durum = 2 AND aciklama = :belirsiz",
        sentUpdates);
    const TShape reportShape = MeasureShape(
        sim, *connection,
        "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE id = :id AND durum = 1",
        reportUpdates);
    TShape both = sentShape;
    both.PreparedEachRow += reportShape.PreparedEachRow;
    both.BoundOnce += reportShape.BoundOnce;
    both.Rows += reportShape.Rows;

    std::printf("SQL Server requests through FreeTDS, per 1,000 rows (%d rows measured)\n\n", rows);
    std::printf("The runs as this code makes them:\n");
    Print("queued messages (TUnitWriter)", queued, rows);
    Print("sent rows (TSMSGonder)", sent, rows);
    Print("reported rows (TSMSRapor)", reported, rows);
    TCount sentAndReported = sent;
    sentAndReported += reported;
    Print("sent-and-reported rows", sentAndReported, rows);
    std::printf("  rollbacks in the sent-and-reported runs (nothing failed): %d\n",
                sentAndReported.ByKind["tm rollback"]);
    std::printf("\nThe statement shapes:\n");
    PrintShape("queue insert (a queued message)", insert, rows);
    PrintShape("sender's and collector's row UPDATEs (a sent-and-reported row)", both, rows);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tds_requests_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
