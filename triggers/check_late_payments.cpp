// Late-payment reminders (tbQZNGecikmisOdeme).
// This trigger is not built yet: the run calls it in its place and it queues nothing.
#include "dispatcher/sms_check.h"

namespace nvq {

void TSMSCheck::CheckLatePayments(db::Connection& AConnection, db::TUnitOfWork& ADay) {}

}  // namespace nvq
