// Whole postilla runs over many embedded business databases with new purchases, delivered
// through nvq-gateway-sim, beside floors measured in the same run:
//  - full run (triggers, send, reports; no gateway delay) against the floor of the same inserts
//    (the queue rows and the handled records) in one transaction per database;
//  - idle run (nothing due, nothing waiting, nothing to report) against the floor of one open,
//    one read and one close per database;
//  - with a per-request delay at the stand-in: one worker against four, and two installations
//    started together (splitting the databases through the leases) against one;
//  - what a lease costs: taking and giving it back, against a one-database run;
//  - the gateway connections each run opened, against gateways x workers.
// With NVQ_BEFORE_POSTILLA naming another postilla program file, its full and idle runs are
// measured on the same data too.
// Usage: many_runners_bench [DATABASES] [PURCHASES] [DELAY_MS]   (defaults 200, 500 and 50)
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "bench/support/bench_support.h"
#include "db/sqlite_connection.h"
#include "dispatcher/database_lease.h"
#include "dispatcher/program_schema.h"
#include "tests/support/gateway_sim_process.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

struct TShape {
  int Databases = 200;
  int Purchases = 500;
  int DelayMs = 50;
};

std::string LocalStamp(std::time_t AAt, const char* AFormat) {
  std::tm local{};
  localtime_r(&AAt, &local);
  char text[32];
  std::strftime(text, sizeof text, AFormat, &local);
  return text;
}

// A business database with the purchase trigger on, no daily trigger due today, the gateway
// account "hesap" and APurchases purchases of five minutes ago. Its program tables are those of
// this version already, as after 'postilla-admin init' or any earlier run: the runs measure the
// work of every day, not the one-time upgrade of a database.
void MakeTemplate(const std::string& APath, int APurchases) {
  nvq::bench::CreateSqliteDb(APath, {"system.sql", "erp.sql"});
  const std::time_t now = std::time(nullptr);
  const std::string today = LocalStamp(now, "%Y-%m-%d 00:00:00.000");
  const std::string markAt = LocalStamp(now - 3600, "%Y-%m-%d %H:%M:%S.000");
  const std::string boughtAt = LocalStamp(now - 300, "%Y-%m-%d %H:%M:%S.000");
  std::string script =
      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme) "
      "VALUES ('" + markAt + "', '" + today + "', '" + today + "', '" + today + "');"
      "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) VALUES (1, 'Sayın {{MusteriAdi}}', 0, 0);"
      "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, sms_tipi) "
      "VALUES ('hesap', 'gizli', 'CG1', 'JOB7', 'NVQ', 0);";
  for (int i = 1; i <= APurchases; ++i) {
    const std::string n = std::to_string(i);
    char gsm[16];
    std::snprintf(gsm, sizeof gsm, "0532%07d", i);
    script += "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (" + n + ", 'M" + n +
              "', 'S', '" + gsm + "');INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, "
              "lNetTutar, lToplamMiktar) VALUES (" + n + ", " + n + ", '" + boughtAt + "', 100, 1);";
  }
  nvq::bench::ExecSql(APath, script);
  const nvq::SystemClock clock;
  const auto connection = nvq::db::MakeConnection(
      nvq::db::SqliteSettings(fs::path(APath).parent_path().string(), fs::path(APath).stem().string()), clock);
  connection->Connect();
  nvq::EnsureProgramSchema(*connection);
}

// An installation in ARoot whose control database lists ADatabases copies of ATemplate, with a
// gateway at AGateway (none when empty) and AWorkers workers (the default when 0).
void MakeInstall(const std::string& ARoot, const std::string& ATemplate, int ADatabases,
                 const std::string& AProgram, const std::string& AGateway, int AWorkers) {
  fs::create_directories(ARoot + "/bin/data");
  fs::copy_file(AProgram, ARoot + "/bin/postilla");
  std::ofstream(ARoot + "/bin/Settings.xml")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?><Ayarlar><VeriTabani><Sunucu>sqlite:data</Sunucu>"
         "<VeriTabaniAdi>kontrol</VeriTabaniAdi></VeriTabani>"
      << (AGateway.empty() ? "" : "<Gateway><Sunucu>" + AGateway + "</Sunucu></Gateway>")
      << (AWorkers ? "<Calisma><Isci>" + std::to_string(AWorkers) + "</Isci></Calisma>" : "")
      << "</Ayarlar>";
  nvq::bench::CreateSqliteDb(ARoot + "/bin/data/kontrol.db", {"control.sql"});
  std::string rows;
  for (int i = 0; i < ADatabases; ++i) {
    const std::string name = "firma" + std::to_string(i);
    fs::copy_file(ATemplate, ARoot + "/bin/data/" + name + ".db");
    // The folder in full: another installation pointed at this control database reaches the same files.
    rows += "INSERT INTO tbQZNVeriTabani (aktif, sunucu, veritabani) VALUES (1, 'sqlite:" + ARoot +
            "/bin/data', '" + name + "');";
  }
  nvq::bench::ExecSql(ARoot + "/bin/data/kontrol.db", rows);
}

pid_t StartPostilla(const std::string& ARoot) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setenv("NVQ_LOG_DIR", (ARoot + "/log").c_str(), 1);
    const std::string program = ARoot + "/bin/postilla";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Runs the installations together; seconds until the last has ended.
double RunTogether(const std::vector<std::string>& ARoots) {
  return nvq::bench::MeasureInChild([&] {
           std::vector<pid_t> pids;
           for (const std::string& root : ARoots) pids.push_back(StartPostilla(root));
           for (const pid_t pid : pids) {
             int status = 0;
             if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
               throw std::runtime_error("postilla failed");
           }
         })
      .Seconds;
}

void Sqlite(sqlite3* ADb, const std::string& ASql) {
  if (sqlite3_exec(ADb, ASql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(ADb));
}

sqlite3* OpenDatabase(const std::string& ARoot, int AIndex) {
  sqlite3* db = nullptr;
  const std::string path = ARoot + "/bin/data/firma" + std::to_string(AIndex) + ".db";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    throw std::runtime_error("floor: cannot open " + path);
  return db;
}

// The same inserts as the trigger run makes (a queue row and a handled record per purchase),
// in one transaction per database, one database after another.
double InsertFloor(const std::string& ARoot, const TShape& AShape) {
  const auto start = SteadyClock::now();
  for (int d = 0; d < AShape.Databases; ++d) {
    sqlite3* db = OpenDatabase(ARoot, d);
    Sqlite(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* queue = nullptr;
    sqlite3_stmt* handled = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi) "
                       "VALUES (8, ?, 'Sayın M', 0, 1, '2026-12-16 10:00:00.000')",
                       -1, &queue, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (?)", -1, &handled, nullptr);
    for (int i = 1; i <= AShape.Purchases; ++i) {
      char gsm[16];
      std::snprintf(gsm, sizeof gsm, "0532%07d", i);
      sqlite3_bind_text(queue, 1, gsm, -1, SQLITE_TRANSIENT);
      sqlite3_step(queue);
      sqlite3_reset(queue);
      sqlite3_bind_int(handled, 1, i);
      sqlite3_step(handled);
      sqlite3_reset(handled);
    }
    sqlite3_finalize(queue);
    sqlite3_finalize(handled);
    Sqlite(db, "COMMIT");
    sqlite3_close(db);
  }
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// One open, one read and one close per database.
double IdleFloor(const std::string& ARoot, const TShape& AShape) {
  const auto start = SteadyClock::now();
  for (int d = 0; d < AShape.Databases; ++d) {
    sqlite3* db = OpenDatabase(ARoot, d);
    Sqlite(db, "SELECT COUNT(*) FROM tbQZNListe WHERE durum = 0");
    sqlite3_close(db);
  }
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Median milliseconds of taking a lease on a working connection and giving it back.
double LeaseMs(const std::string& AFolder) {
  const nvq::SystemClock clock;
  nvq::db::ConnectionSettings settings = nvq::db::SqliteSettings(AFolder, "firma0");
  settings.syncEveryCommit = false;
  auto work = nvq::db::MakeConnection(settings, clock);
  work->Connect();
  std::vector<double> ms;
  for (int i = 0; i < 101; ++i) {
    const auto start = SteadyClock::now();
    {
      nvq::TDatabaseLease lease(*work, [&] { return nvq::db::MakeConnection(settings, clock); }, {},
                                "postilla");
    }
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
  }
  return nvq::bench::Median(ms);
}

int ArgOr(int AArgc, char** AArgv, int AIndex, int ADefault) {
  return AArgc > AIndex ? std::atoi(AArgv[AIndex]) : ADefault;
}

}  // namespace

int main(int argc, char** argv) {
  TShape shape;
  shape.Databases = ArgOr(argc, argv, 1, shape.Databases);
  shape.Purchases = ArgOr(argc, argv, 2, shape.Purchases);
  shape.DelayMs = ArgOr(argc, argv, 3, shape.DelayMs);
  const std::string program = std::string(NVQ_BIN_DIR) + "/postilla";
  nvq::bench::ScratchFolder scratch;
  const std::string model = scratch.Path() + "/ornek.db";
  MakeTemplate(model, shape.Purchases);
  std::printf("%d databases x %d purchases; gateway delay %d ms where said\n", shape.Databases,
              shape.Purchases, shape.DelayMs);
  int next = 0;
  auto fresh = [&](const std::string& AProgram, const std::string& AGateway, int AWorkers) {
    const std::string root = scratch.Path() + "/kurulum" + std::to_string(next++);
    MakeInstall(root, model, shape.Databases, AProgram, AGateway, AWorkers);
    return root;
  };
  auto done = [&](const std::string& ARoot) { fs::remove_all(ARoot); };

  // Floors, on copies of the same data.
  std::string root = fresh(program, "", 0);
  const double insertFloor = InsertFloor(root, shape);
  const double idleFloor = IdleFloor(root, shape);
  done(root);
  std::printf("floor: inserts in one transaction per database %.3f s; open, read, close %.3f s\n",
              insertFloor, idleFloor);

  // Full and idle runs without gateway delay.
  struct TProgram {
    const char* Label;
    std::string Path;
  };
  std::vector<TProgram> programs = {{"this", program}};
  if (const char* before = std::getenv("NVQ_BEFORE_POSTILLA")) programs.push_back({"before", before});
  for (const TProgram& p : programs) {
    nvq::test::GatewaySimProcess sim;
    root = fresh(p.Path, sim.HostPort(), 0);
    const double full = RunTogether({root});
    const int connections = sim.State().connections;
    const size_t sent = sim.State().messages.size();
    const double idle = RunTogether({root});
    std::printf("%-6s full run %.3f s (%.2fx floor), %zu messages, %d gateway connections; idle run "
                "%.3f s (%.2fx floor)\n",
                p.Label, full, full / insertFloor, sent, connections, idle, idle / idleFloor);
    done(root);
  }

  // With the gateway's round trip.
  const std::vector<std::string> delay = {"--delay", "--delay-ms", std::to_string(shape.DelayMs)};
  double one = 0, four = 0;
  for (const int workers : {1, 4}) {
    nvq::test::GatewaySimProcess sim(delay);
    root = fresh(program, sim.HostPort(), workers);
    const double seconds = RunTogether({root});
    (workers == 1 ? one : four) = seconds;
    std::printf("delay %d ms, %d worker(s): %.3f s, %zu messages, %d gateway connections (gateways x "
                "workers = %d)\n",
                shape.DelayMs, workers, seconds, sim.State().messages.size(), sim.State().connections,
                workers);
    done(root);
  }
  std::printf("four workers against one: %.2fx faster (goal >= 3.5)\n", one / four);
  // Two installations on the same control database: with one worker each the gateway's round
  // trip sets the pace; with four each the machine's cores may already be the limit.
  for (const int workers : {1, 4}) {
    nvq::test::GatewaySimProcess sim(delay);
    const std::string first = fresh(program, sim.HostPort(), workers);
    const std::string second = scratch.Path() + "/kurulum" + std::to_string(next++);
    fs::create_directories(second + "/bin/data");
    fs::copy_file(program, second + "/bin/postilla");
    std::ofstream(second + "/bin/Settings.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><Ayarlar><VeriTabani><Sunucu>sqlite:"
        << first << "/bin/data</Sunucu><VeriTabaniAdi>kontrol</VeriTabaniAdi></VeriTabani><Gateway><Sunucu>"
        << sim.HostPort() << "</Sunucu></Gateway><Calisma><Isci>" << workers << "</Isci></Calisma></Ayarlar>";
    const double two = RunTogether({first, second});
    std::printf("two installations of %d worker(s) together: %.3f s, %zu messages (%.2fx one "
                "installation, goal <= 0.6)\n",
                workers, two, sim.State().messages.size(), two / (workers == 1 ? one : four));
    done(first);
    done(second);
  }

  // What the lease costs against a run of one database.
  {
    nvq::test::GatewaySimProcess sim(delay);
    const std::string single = scratch.Path() + "/tek";
    MakeInstall(single, model, 1, program, sim.HostPort(), 1);
    const double run = RunTogether({single});
    const double leaseMs = LeaseMs(single + "/bin/data");
    std::printf("one database, delay %d ms: run %.3f s; lease taken and given back %.3f ms "
                "(%.2f%% of the run; renewals every quarter of the lease's time, none in a run "
                "this short)\n",
                shape.DelayMs, run, leaseMs, leaseMs / 10 / run);
    done(single);
  }
  return 0;
}
