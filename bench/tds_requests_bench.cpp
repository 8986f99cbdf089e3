// Requests on the wire to SQL Server: 1,000 messages queued as the after-purchase trigger
// queues them (a unit of work per purchase: the queue row through AddQueueRow and the sent
// record, written by the real TUnitWriter), and 1,000 rows sent and then reported through
// the real TSMSGonder and TSMSRapor, each
// against nvq-tds-sim through FreeTDS (the gateway is nvq-gateway-sim). Prints the round
// trips (request messages) and the RPC calls they carried per 1,000 rows; a round trip costs
// 0.3-0.5 ms on a LAN before the server does any work.
// Usage: tds_requests_bench [ROWS]   (default 1000)
#include <cstdio>
#include <cstdlib>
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
  std::printf("%-34s %8.0f round trips %8.0f calls per 1,000 rows  (", AWhat, ACount.RoundTrips * per,
              ACount.Calls * per);
  const char* separator = "";
  for (const auto& [kind, n] : ACount.ByKind) {
    std::printf("%s%s %.0f", separator, kind.c_str(), n * per);
    separator = ", ";
  }
  std::printf(")\n");
}

json Column(const char* AName, const char* AType) { return {{"name", AName}, {"type", AType}}; }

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

    // Sent rows: the waiting rows come from the stand-in, the gateway accepts them all.
    json waiting = json::array();
    for (int i = 1; i <= rows; ++i)
      waiting.push_back({i, "0532" + std::to_string(1'000'000 + i), "Sayın Müşterimiz, teşekkürler."});
    sim.SetRules(json::array({{{"match", "WHERE durum = 0"},
                               {"columns", {Column("id", "bigint"), Column("gsm", "nvarchar(50)"),
                                            Column("mesaj", "nvarchar(max)")}},
                               {"rows", waiting}}}));
    nvq::TSMSAyarlari account;
    account.KullaniciAdi = "bench";
    account.Parola = "bench";
    mark = sim.Mark();
    if (!nvq::TSMSGonder(*connection, account, gateway.Settings(120), clock).SMSGonder())
      throw std::runtime_error("the gateway refused the send request");
    const TCount sent = CountSince(sim, mark);

    // Reported rows: the rows in state 1 carry the message ids the gateway gave.
    json accepted = json::array();
    for (const nvq::test::SimMessage& message : gateway.State().messages)
      accepted.push_back({std::atoll(message.eid.c_str()), message.msgid, message.ta, 1, "OK"});
    sim.SetRules(json::array({{{"match", "WHERE durum = 1"},
                               {"columns", {Column("id", "bigint"), Column("rapor_id", "int"),
                                            Column("gsm", "nvarchar(50)"), Column("durum", "smallint"),
                                            Column("aciklama", "nvarchar(500)")}},
                               {"rows", accepted}}}));
    mark = sim.Mark();
    if (!nvq::TSMSRapor(*connection, account, gateway.Settings(120)).RaporGetir())
      throw std::runtime_error("the gateway refused the report request");
    const TCount reported = CountSince(sim, mark);

    std::printf("SQL Server requests through FreeTDS, %d rows each (per 1,000 rows):\n", rows);
    Print("queued messages (TUnitWriter)", queued, rows);
    Print("sent rows (TSMSGonder)", sent, rows);
    Print("reported rows (TSMSRapor)", reported, rows);
    TCount both = sent;
    both.RoundTrips += reported.RoundTrips;
    both.Calls += reported.Calls;
    for (const auto& [kind, n] : reported.ByKind) both.ByKind[kind] += n;
    Print("sent-and-reported rows", both, rows);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tds_requests_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
