// What the benchmarks share: scratch folders, SQLite files made from the schema files and the
// settings that reach them, measuring work in a child process (wall time, peak memory), medians.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "platform/clock.h"

namespace nvq::bench {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Creates the SQLite file with the named files of schema/sqlite applied, in WAL mode like
// the backend opens it.
void CreateSqliteDb(const std::string& APath, const std::vector<std::string>& ASchemaFiles);
// Runs a script on the file in one transaction.
void ExecSql(const std::string& APath, const std::string& AScript);
// A fresh AFolder/isletme.db (the system's tables) with ARows waiting rows of one after-purchase
// text each, to be sent at once, recorded one second apart.
void CreateWaitingQueue(const std::string& AFolder, int ARows);
// Lays out an installation in ARoot: Settings.xml naming the embedded control database
// ARoot/data/kontrol.db, which lists one active business database, "firma"; that database
// (ARoot/data/firma.db) is the caller's to create.
void CreateInstall(const std::string& ARoot);

// One trigger run over the installation in ARoot with the given local and server clocks.
// Throws with the run's error record when it is not empty.
void RunTriggerPass(const std::string& ARoot, const Clock& ALocal, const Clock& AServer);

struct Measurement {
  double Seconds = 0;
  long PeakRssKb = 0;
  double CpuSeconds = 0;  // user and system time of the child
};

// Runs AWork in a forked child and measures it: wall time from fork to exit, the child's
// own peak resident memory and CPU time. Throws when the child fails.
Measurement MeasureInChild(const std::function<void()>& AWork);
double Median(std::vector<double> AValues);
long Max(const std::vector<long>& AValues);

}  // namespace nvq::bench
