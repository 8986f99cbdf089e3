// The walk of a run of postilla: the business databases listed once on the control connection,
// each served whole on one connection of its own (program tables, lease, triggers, delivery) by
// one of the run's workers, and what the run has to tell put together in the order of the list.
#pragma once

#include <string>
#include <vector>

#include "dispatcher/run_environment.h"

namespace nvq {

struct TRunWalkLog {
  // The trigger run's error record: each part "<database>: <error>", chained as a pass over the
  // databases one after another in the order of the list would have left it ("" when nothing
  // failed).
  std::string TriggerResult;
  // The trigger run's notes, then the delivery's lines, each "<database>: <text>", database
  // by database in the order of the list.
  std::vector<std::string> Lines;
};

// Reads Settings.xml, lists the active business databases (tbQZNVeriTabani) once and serves each
// once with AEnvironment.Workers workers (WorkersFor), each worker with connections and a gateway
// client of its own. Per database: connect, bring the program tables up to date, take the lease
// on the same connection (renewed on a second one only when the work outlasts a quarter of the
// lease), run the triggers, deliver, give the lease back, close. A database named a second time,
// whose program tables cannot be brought up to date, or whose lease another runner holds or
// cannot be taken, is left alone with its line in AEnvironment.Coordination, told in the order of
// the list once every worker is done. Errors of reaching the control database become the trigger
// result; errors of the list query escape; nothing a worker meets escapes.
TRunWalkLog WalkRun(const TRunEnvironment& AEnvironment);

}  // namespace nvq
