// Delivery run benchmark: 100,000 waiting rows of one business database sent in slices and
// then reported, end to end against nvq-gateway-sim on loopback, next to the floor measured in
// the same run: the run's own row updates (intent, answer, report: 3 x ROWS) alone, prepared
// once, in transactions of 1,000. The 2 x ROWS floor of the answer and report updates alone is
// printed too. Peak memory of the delivery run (in a child process) and of the stand-in.
// Usage: delivery_run_bench [ROWS] [ROUNDS]   (defaults 100000 and 3)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/support/bench_support.h"
#include "db/sqlite_connection.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/gateway_sim_process.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::unique_ptr<nvq::db::Connection> Connect(const std::string& AFolder, const nvq::Clock& AClock) {
  auto connection = nvq::db::MakeConnection(nvq::db::SqliteSettings(AFolder, "isletme"), AClock);
  connection->Connect();
  return connection;
}

double Seconds(SteadyClock::time_point AStart) {
  return std::chrono::duration<double>(SteadyClock::now() - AStart).count();
}

// The floor: the updates a delivery run makes, of its shapes and values, each kind in
// transactions of 1,000 rows; with AWithIntent false only the answer and report updates.
double FloorRun(const std::string& AFolder, int ARows, bool AWithIntent, const nvq::Clock& AClock) {
  nvq::bench::CreateWaitingQueue(AFolder, ARows);
  auto connection = Connect(AFolder, AClock);
  const auto start = SteadyClock::now();
  const auto intent = connection->Prepare(nvq::db::UpdateRowSql(
      "tbQZNListe", {"durum", "aciklama", "rapor_id", "gonderme_tarihi"}, "id"));
  const auto answer = connection->Prepare(
      nvq::db::UpdateRowSql("tbQZNListe", {"rapor_id", "aciklama", "durum"}, "id"));
  const auto report =
      connection->Prepare(nvq::db::UpdateRowSql("tbQZNListe", {"durum", "aciklama"}, "id"));
  auto inSlices = [&](const std::function<void(int64_t)>& AUpdate) {
    for (int64_t first = 1; first <= ARows; first += 1000) {
      nvq::db::Transaction transaction(*connection);
      for (int64_t id = first; id < first + 1000 && id <= ARows; ++id) AUpdate(id);
      transaction.Commit();
    }
  };
  if (AWithIntent)
    inSlices([&](int64_t AId) {
      intent->Execute({{"durum", int64_t{2}}, {"aciklama", std::string(nvq::kBelirsizGonderim)},
                       {"rapor_id", nvq::db::Value()}, {"gonderme_tarihi", AClock.Now()},
                       {"id", AId}});
    });
  inSlices([&](int64_t AId) {
    answer->Execute({{"rapor_id", AId}, {"aciklama", std::string("Mesaj kabul edildi")},
                     {"durum", int64_t{1}}, {"id", AId}});
  });
  inSlices([&](int64_t AId) {
    report->Execute({{"durum", int64_t{3}}, {"aciklama", std::string("İletildi.")}, {"id", AId}});
  });
  return Seconds(start);
}

// The stand-in's peak resident memory so far, from /proc.
long PeakRssKbOf(pid_t APid) {
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct TDeliveryFigures {
  nvq::bench::Measurement Run;
  long SimPeakKb = 0;
  int Connections = 0;  // opened by the run to the gateway
};

TDeliveryFigures DeliveryRun(const std::string& AFolder, int ARows, const nvq::Clock& AClock) {
  nvq::bench::CreateWaitingQueue(AFolder, ARows);
  nvq::test::GatewaySimProcess sim;
  const nvq::TGatewaySettings gateway = sim.Settings(600);
  TDeliveryFigures figures;
  figures.Run = nvq::bench::MeasureInChild([&] {
    auto connection = Connect(AFolder, AClock);
    nvq::TSMSAyarlari account;
    account.KullaniciAdi = "bench";
    account.Parola = "bench";
    const std::unique_ptr<nvq::ApiServiceSoap> client = sim.Client(gateway);
    const auto start = SteadyClock::now();
    if (!nvq::TSMSGonder(*connection, account, *client, gateway.PaketBoyutu, AClock).SMSGonder())
      throw std::runtime_error("the gateway refused the send requests");
    const double sending = Seconds(start);
    if (!nvq::TSMSRapor(*connection, account, *client, gateway.PaketBoyutu).RaporGetir())
      throw std::runtime_error("the gateway refused the report requests");
    std::printf("  (sending %.2f s, reports %.2f s)\n", sending, Seconds(start) - sending);
    std::fflush(stdout);
  });
  figures.SimPeakKb = PeakRssKbOf(sim.Pid());
  figures.Connections = sim.State().connections;
  auto connection = Connect(AFolder, AClock);
  if (connection->Query("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 3").AsInteger("n") != ARows)
    throw std::runtime_error("not every row was reported");
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const nvq::bench::ScratchFolder folder;
  nvq::FixedClock clock(nvq::DateTime::FromParts(2024, 5, 10, 12, 0));
  try {
    std::vector<double> floors, floors2, runs;
    std::vector<long> runPeaks, simPeaks;
    for (int round = 0; round < rounds; ++round) {
      floors.push_back(FloorRun(folder.Path(), rows, true, clock));
      floors2.push_back(FloorRun(folder.Path(), rows, false, clock));
      const TDeliveryFigures figures = DeliveryRun(folder.Path(), rows, clock);
      runs.push_back(figures.Run.Seconds);
      runPeaks.push_back(figures.Run.PeakRssKb);
      simPeaks.push_back(figures.SimPeakKb);
      std::printf("round %d: floor %.2f s (2 x ROWS: %.2f s), delivery run %.2f s, %.1f MiB, "
                  "%d gateway connection(s); stand-in %.1f MiB\n",
                  round + 1, floors.back(), floors2.back(), runs.back(),
                  figures.Run.PeakRssKb / 1024.0, figures.Connections, figures.SimPeakKb / 1024.0);
    }
    const double floor = nvq::bench::Median(floors), run = nvq::bench::Median(runs);
    std::printf("rows %d, rounds %d, slices of 1000\n", rows, rounds);
    std::printf("floor (3 x %d updates: intent, answer, report; transactions of 1,000), median: "
                "%.2f s\n", rows, floor);
    std::printf("floor (2 x %d updates: answer, report; transactions of 1,000), median: %.2f s\n",
                rows, nvq::bench::Median(floors2));
    std::printf("delivery run (send + report, end to end), median: %.2f s (%.2fx the floor)\n", run,
                run / floor);
    std::printf("peak memory: delivery run %.1f MiB, stand-in %.1f MiB\n",
                nvq::bench::Max(runPeaks) / 1024.0, nvq::bench::Max(simPeaks) / 1024.0);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "delivery_run_bench: %s\n", error.what());
    return 1;
  }
}
