// Scratch files, schema application and child-process measurement for the benchmarks.
#include "bench/support/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dispatcher/sms_check.h"

namespace nvq::bench {
namespace {

// Prepares SQLite files for the benchmarks and measures work in child processes. Database work
// goes through WithDb, which opens a connection for one callback and closes it afterwards, with
// Check turning SQLite error codes into exceptions. CreateInstall and CreateWaitingQueue build on
// CreateSqliteDb and ExecSql, in that order, because ExecSql opens only files that already exist.
// MeasureInChild is independent of these and works with a callable that signals failure by
// throwing.
void Check(int rc, sqlite3* db, const std::string& what) {
  if (rc != SQLITE_OK) throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "?"));
}

void WithDb(const std::string& APath, int AFlags, const std::function<void(sqlite3*)>& AWork) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(APath.c_str(), &db, AFlags, nullptr), db, "open " + APath);
  try {
    AWork(db);
  } catch (...) {
    // Check has already copied SQLite's message into the exception, so closing the handle here
    // does not lose it.
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}

}  // namespace

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, hence the
  // writable buffer.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvq-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

void CreateSqliteDb(const std::string& APath, const std::vector<std::string>& ASchemaFiles) {
  WithDb(APath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, [&](sqlite3* db) {
    // The mode is stored in the file, so later connections find it already set.
    Check(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), db, "WAL");
    for (const std::string& name : ASchemaFiles) {
      std::ifstream in(std::string(NVQ_SOURCE_DIR) + "/schema/sqlite/" + name);
      std::stringstream text;
      text << in.rdbuf();
      Check(sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, nullptr), db, name);
    }
  });
}

void ExecSql(const std::string& APath, const std::string& AScript) {
  WithDb(APath, SQLITE_OPEN_READWRITE, [&](sqlite3* db) {
    // sqlite3_exec stops at the first error, so COMMIT is not reached and closing the connection
    // rolls everything back. AScript must not open a transaction of its own.
    const std::string script = "BEGIN;" + AScript + ";COMMIT;";
    Check(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), db, "script");
  });
}

void CreateWaitingQueue(const std::string& AFolder, int ARows) {
  const std::string path = AFolder + "/isletme.db";
  std::remove(path.c_str());
  // A leftover log belongs to the removed database and must not meet the new file of the same
  // name.
  std::remove((path + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  CreateSqliteDb(path, {"system.sql"});
  // Counting starts at 0 and ends at ARows - 1, so ARows must be at least 1. Row 3661 gets the
  // number 05320003661 and the time 01:01:01.
  ExecSql(path,
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(ARows - 1) +
              ") INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, "
              "kayit_tarihi) SELECT 8, '0532' || printf('%07d', i), 'Sayın Müşterimiz, ' || i || "
              "' numaralı alışverişiniz için teşekkür ederiz. İyi günler dileriz &amp; yine "
              "bekleriz.', 0, 1, printf('2024-05-10 %02d:%02d:%02d.000', i / 3600 % 24, "
              "i / 60 % 60, i % 60) FROM n;");
}

void RunTriggerPass(const std::string& ARoot, const Clock& ALocal, const Clock& AServer) {
  const TRunEnvironment environment{ARoot + "/Settings.xml", ALocal, AServer,
                                    TRegionalSettings::Turkish()};
  TSMSCheck check(environment);
  const std::string result = check.Execute();
  if (!result.empty()) throw std::runtime_error(result);
}

Measurement MeasureInChild(const std::function<void()>& AWork) {
  // What the parent has not written yet would be written by the child too.
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    try {
      AWork();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "benchmark work failed: %s\n", e.what());
      // _exit skips destructors and exit handlers, so the child cannot remove the parent's scratch
      // folder or flush its buffers.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child; totals over all children would mix in earlier runs.
  // Death by a signal counts as failure too.
  if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("benchmark child failed");
  Measurement m;
  m.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives this value in kilobytes.
  m.PeakRssKb = usage.ru_maxrss;
  m.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return m;
}

// Takes a copy so that sorting leaves the caller's order alone, and needs at least one value. {3,
// 1, 2} gives 2, and {4, 1, 2, 3} gives 2.5.
double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  const size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

long Max(const std::vector<long>& AValues) {
  return AValues.empty() ? 0 : *std::max_element(AValues.begin(), AValues.end());
}

void CreateInstall(const std::string& ARoot) {
  std::filesystem::create_directories(ARoot + "/data");
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // anything reads them.
  std::ofstream(ARoot + "/Settings.xml")
      << "<Ayarlar><VeriTabani><Sunucu>sqlite:data</Sunucu><VeriTabaniAdi>kontrol</VeriTabaniAdi>"
         "</VeriTabani></Ayarlar>";
  CreateSqliteDb(ARoot + "/data/kontrol.db", {"control.sql"});
  ExecSql(ARoot + "/data/kontrol.db",
          "INSERT INTO tbQZNVeriTabani (aktif, sunucu, veritabani) VALUES (1, 'sqlite:data', 'firma')");
}

}  // namespace nvq::bench
