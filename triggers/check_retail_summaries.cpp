// Store sales summaries for authorised users (tbQZNPerakende).
// This trigger is not built yet: the run calls it in its place and it queues nothing.
#include "dispatcher/sms_check.h"

namespace nvq {

void TSMSCheck::CheckRetailSummaries(db::Connection& AConnection) {}

}  // namespace nvq
