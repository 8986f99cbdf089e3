// TRunCoordination: what the walks of one run share about its business databases: how long the
// leases the run takes last, which databases the run leaves alone, and the run-log lines that
// said why, each told once however many walks (or workers) meet it. Safe to use from several
// threads.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dispatcher/lease_settings.h"

namespace nvq {

class TRunCoordination {
 public:
  explicit TRunCoordination(TLeaseSettings ALease = {}) : FLease(ALease) {}

  const TLeaseSettings& Lease() const { return FLease; }
  // Leaves the database AKey alone for the rest of the run; ALine goes to the run log unless
  // the database was left alone already.
  void LeaveAlone(const std::string& AKey, const std::string& ALine);
  bool LeftAlone(const std::string& AKey) const;
  // ALine goes to the run log unless a line was told under AKey already.
  void TellOnce(const std::string& AKey, const std::string& ALine);
  // The lines told, in order.
  std::vector<std::string> Lines() const;

 private:
  const TLeaseSettings FLease;
  mutable std::mutex FMutex;
  std::set<std::string> FLeftAlone;
  std::set<std::string> FTold;
  std::vector<std::string> FLines;
};

}  // namespace nvq
