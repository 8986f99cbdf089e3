// The run sequence of postilla.
#include "dispatcher/run_sequence.h"

#include <exception>

#include "dispatcher/run_walk.h"

namespace nvq {

TRunLog RunPostilla(const TRunEnvironment& AEnvironment) {
  TRunLog log;
  const DateTime today = AEnvironment.LocalClock.Now();
  if (today.Month() == 1 && today.Day() == 1) {
    log.Add("Yılın ilk günü olduğu için işlem iptal edildi");
    return log;
  }
  try {
    TRunWalkLog walk = WalkRun(AEnvironment);
    log.Add(std::move(walk.TriggerResult));
    for (std::string& line : walk.Lines) log.Add(std::move(line));
  } catch (const std::exception& e) {
    log.Add(e.what());
  }
  return log;
}

}  // namespace nvq
