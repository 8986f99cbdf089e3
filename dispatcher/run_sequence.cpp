// The run sequence of postilla.
#include "dispatcher/run_sequence.h"

#include <exception>

#include "dispatcher/postilla.h"
#include "dispatcher/sms_check.h"

namespace nvq {

// Runs the trigger check, then the delivery, gathering the texts of both in one log; on 1 January
// by the local clock neither starts.
TRunLog RunPostilla(const TRunEnvironment& AEnvironment) {
  TRunLog log;
  const DateTime today = AEnvironment.LocalClock.Now();
  if (today.Month() == 1 && today.Day() == 1) {
    log.Add("Yılın ilk günü olduğu için işlem iptal edildi");
    return log;
  }
  try {
    TSMSCheck check(AEnvironment);
    log.Add(check.Execute());
    for (const std::string& note : check.Notes()) log.Add(note);
  } catch (const std::exception& e) {
    log.Add(e.what());
  }
  // A block of its own: when the check above throws, its error text becomes an entry and this part
  // still runs.
  try {
    TPostilla postilla(AEnvironment);
    postilla.Execute();
    for (const std::string& line : postilla.Log()) log.Add(line);
  } catch (const std::exception& e) {
    log.Add(e.what());
  }
  return log;
}

}  // namespace nvq
