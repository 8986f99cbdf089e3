// One run of postilla from start to end: the 1 January stop, the trigger run, the delivery
// run, each in its own guard, with what they have to tell collected in the run log.
#pragma once

#include "dispatcher/run_environment.h"
#include "dispatcher/run_log.h"

namespace nvq {

// Never throws; the caller writes the returned log.
TRunLog RunPostilla(const TRunEnvironment& AEnvironment);

}  // namespace nvq
