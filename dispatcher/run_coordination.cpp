// The run's shared record of databases left alone.
#include "dispatcher/run_coordination.h"

namespace nvq {

// Records lines under one mutex: two separate key sets decide whether a line is new, and both
// append to one list in order of arrival.
void TRunCoordination::LeaveAlone(const std::string& AKey, const std::string& ALine) {
  const std::lock_guard<std::mutex> lock(FMutex);
  if (FLeftAlone.insert(AKey).second) FLines.push_back(ALine);
}

bool TRunCoordination::LeftAlone(const std::string& AKey) const {
  const std::lock_guard<std::mutex> lock(FMutex);
  return FLeftAlone.count(AKey) > 0;
}

void TRunCoordination::TellOnce(const std::string& AKey, const std::string& ALine) {
  const std::lock_guard<std::mutex> lock(FMutex);
  if (FTold.insert(AKey).second) FLines.push_back(ALine);
}

std::vector<std::string> TRunCoordination::Lines() const {
  const std::lock_guard<std::mutex> lock(FMutex);
  // Copied while the lock is held, so later additions do not touch the caller's list.
  return FLines;
}

}  // namespace nvq
