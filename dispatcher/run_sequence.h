// One run of postilla from start to end: the 1 January stop, then the trigger run and the
// delivery run over one walk of the business databases, what they tell collected in the run log.
#pragma once

#include "dispatcher/run_environment.h"
#include "dispatcher/run_log.h"

namespace nvq {

// Never throws; the caller writes the returned log.
TRunLog RunPostilla(const TRunEnvironment& AEnvironment);

}  // namespace nvq
