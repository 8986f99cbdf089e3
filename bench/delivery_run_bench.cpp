// Delivery run benchmark: 100,000 waiting rows of one business database sent in one request
// and then reported, end to end against nvq-gateway-sim on loopback, next to the floor: the
// same 200,000 single-row updates (one commit each) alone on the same kind of SQLite file.
// Usage: delivery_run_bench [ROWS] [ROUNDS]   (defaults 100000 and 3)
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/gateway_sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

void Exec(sqlite3* ADb, const std::string& ASql) {
  char* message = nullptr;
  if (sqlite3_exec(ADb, ASql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error("SQL failed: " + text);
  }
}

// A fresh isletme.db in AFolder with AROWS waiting rows.
void CreateQueue(const std::string& AFolder, int ARows) {
  std::filesystem::remove_all(AFolder);
  std::filesystem::create_directories(AFolder);
  std::ifstream schemaFile(std::string(NVQ_SOURCE_DIR) + "/schema/sqlite/system.sql");
  std::stringstream schema;
  schema << schemaFile.rdbuf();
  sqlite3* db = nullptr;
  if (sqlite3_open((AFolder + "/isletme.db").c_str(), &db) != SQLITE_OK)
    throw std::runtime_error("cannot create the database");
  Exec(db, schema.str());
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, "
                     "kayit_tarihi) VALUES (8, ?, ?, 0, 1, ?)",
                     -1, &insert, nullptr);
  for (int i = 0; i < ARows; ++i) {
    char gsm[16], when[32];
    std::snprintf(gsm, sizeof gsm, "0532%07d", i);
    std::snprintf(when, sizeof when, "2024-05-10 %02d:%02d:%02d.000", i / 3600 % 24, i / 60 % 60, i % 60);
    const std::string text = "Sayın Müşterimiz, " + std::to_string(i) +
                             " numaralı alışverişiniz için teşekkür ederiz. İyi günler dileriz &amp; "
                             "yine bekleriz.";
    sqlite3_bind_text(insert, 1, gsm, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, when, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

std::unique_ptr<nvq::db::Connection> Connect(const std::string& AFolder, const nvq::Clock& AClock) {
  nvq::db::ConnectionSettings settings;
  settings.provider = "SQLite";
  settings.server = "sqlite:" + AFolder;
  settings.database = "isletme";
  auto connection = nvq::db::MakeConnection(settings, AClock);
  connection->Connect();
  return connection;
}

double Seconds(Clock::time_point AStart) {
  return std::chrono::duration<double>(Clock::now() - AStart).count();
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The floor: 2 x ARows single-row updates of the sender's and the collector's shape.
double FloorRun(const std::string& AFolder, int ARows, const nvq::Clock& AClock) {
  CreateQueue(AFolder, ARows);
  auto connection = Connect(AFolder, AClock);
  const auto start = Clock::now();
  const auto sent = connection->Prepare(
      nvq::db::UpdateRowSql("tbQZNListe", {"rapor_id", "aciklama", "durum"}, "id"));
  for (int64_t id = 1; id <= ARows; ++id)
    sent->Execute({{"rapor_id", id}, {"aciklama", std::string("Mesaj kabul edildi")},
                   {"durum", int64_t{1}}, {"id", id}});
  const auto reported =
      connection->Prepare(nvq::db::UpdateRowSql("tbQZNListe", {"durum", "aciklama"}, "id"));
  for (int64_t id = 1; id <= ARows; ++id)
    reported->Execute({{"durum", int64_t{3}}, {"aciklama", std::string("İletildi.")}, {"id", id}});
  return Seconds(start);
}

double DeliveryRun(const std::string& AFolder, int ARows, const nvq::Clock& AClock) {
  CreateQueue(AFolder, ARows);
  nvq::test::GatewaySimProcess sim;
  auto connection = Connect(AFolder, AClock);
  nvq::TSMSAyarlari account;
  account.KullaniciAdi = "bench";
  account.Parola = "bench";
  nvq::TGatewaySettings gateway = sim.Settings(600);
  const auto start = Clock::now();
  if (!nvq::TSMSGonder(*connection, account, gateway, AClock).SMSGonder() ||
      !nvq::TSMSRapor(*connection, account, gateway).RaporGetir())
    throw std::runtime_error("the gateway refused the run");
  const double seconds = Seconds(start);
  const nvq::db::ResultSet done =
      connection->Query("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 3");
  if (done.AsInteger("n") != ARows) throw std::runtime_error("not every row was reported");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("nvq_delivery_bench_" + std::to_string(getpid())))
          .string();
  nvq::FixedClock clock(nvq::DateTime::FromParts(2024, 5, 10, 12, 0));
  try {
    std::vector<double> floors, runs;
    for (int round = 0; round < rounds; ++round) {
      floors.push_back(FloorRun(folder, rows, clock));
      runs.push_back(DeliveryRun(folder, rows, clock));
      std::printf("round %d: floor %.2f s, delivery run %.2f s\n", round + 1, floors.back(),
                  runs.back());
    }
    std::filesystem::remove_all(folder);
    const double floor = Median(floors), run = Median(runs);
    std::printf("rows %d, rounds %d\n", rows, rounds);
    std::printf("floor (2 x %d single-row updates, one commit each), median: %.2f s\n", rows, floor);
    std::printf("delivery run (send + report, end to end), median: %.2f s (%.2fx the floor)\n", run,
                run / floor);
    std::printf("peak memory of the process: %.1f MiB\n", PeakRssKiB() / 1024.0);
    return 0;
  } catch (const std::exception& error) {
    std::filesystem::remove_all(folder);
    std::fprintf(stderr, "delivery_run_bench: %s\n", error.what());
    return 1;
  }
}
