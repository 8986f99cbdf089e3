// A whole postilla run over N active, empty embedded business databases (N = 50, 100, 200):
// median wall time and peak memory of the process, and the time per database, which must
// stay flat as N grows (the walk is linear).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bench/support/bench_support.h"

namespace {

using nvq::bench::Measurement;

// Measures how the time of a whole program run grows with the number of databases it has to visit.
// For each size, main has MakeInstall lay out a complete installation in its own scratch folder,
// makes one untimed run, then times five more. RunPostilla is meant for the forked child only,
// because it replaces the calling process with the program.
void RunPostilla(const std::string& AInstall) {
  // Set in the child, so the parent's environment stays unchanged.
  setenv("NVQ_LOG_DIR", (AInstall + "/log").c_str(), 1);
  const std::string program = AInstall + "/bin/postilla";
  // On success execl does not return, and the program's own exit status, time and memory become
  // the child's. Reaching the throw means the program could not be started.
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  throw std::runtime_error("cannot start " + program);
}

std::string MakeInstall(const std::string& ARoot, int ADatabases) {
  namespace fs = std::filesystem;
  const std::string bin = ARoot + "/bin";
  fs::create_directories(bin + "/data");
  fs::copy_file(std::string(NVQ_BIN_DIR) + "/postilla", bin + "/postilla");
  std::ofstream(bin + "/Settings.xml")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?><Ayarlar><VeriTabani><Sunucu>sqlite:data</Sunucu>"
         "<VeriTabaniAdi>kontrol</VeriTabaniAdi></VeriTabani></Ayarlar>";
  nvq::bench::CreateSqliteDb(bin + "/data/kontrol.db", {"control.sql"});
  const std::string first = bin + "/data/firma0.db";
  nvq::bench::CreateSqliteDb(first, {"system.sql", "erp.sql"});
  std::string rows;
  for (int i = 0; i < ADatabases; ++i) {
    const std::string name = "firma" + std::to_string(i);
    // Database 0 is the original itself; the others are file copies, which spares applying the
    // schema up to 200 times.
    if (i) fs::copy_file(first, bin + "/data/" + name + ".db");
    rows += "INSERT INTO tbQZNVeriTabani (aktif, sunucu, veritabani) VALUES (1, 'sqlite:data', '" + name + "');";
  }
  nvq::bench::ExecSql(bin + "/data/kontrol.db", rows);
  return ARoot;
}

}  // namespace

int main() {
  std::printf("%-10s %14s %14s %18s\n", "databases", "median run s", "peak RSS MB", "ms per database");
  for (const int databases : {50, 100, 200}) {
    nvq::bench::ScratchFolder scratch;
    const std::string install = MakeInstall(scratch.Path(), databases);
    nvq::bench::MeasureInChild([&] { RunPostilla(install); });  // first run creates the marks
    std::vector<double> seconds;
    std::vector<long> rss;
    for (int run = 0; run < 5; ++run) {
      const Measurement m = nvq::bench::MeasureInChild([&] { RunPostilla(install); });
      seconds.push_back(m.Seconds);
      rss.push_back(m.PeakRssKb);
    }
    const double median = nvq::bench::Median(seconds);
    // A median of 0.500 s over 100 databases gives 5.00 ms each.
    std::printf("%-10d %14.3f %14.1f %18.2f\n", databases, median, nvq::bench::Max(rss) / 1024.0,
                median * 1000 / databases);
  }
  return 0;
}
