// Times of day as the triggers' settings hold them: a configured time placed on a given day,
// and a clock reading compared with a configured time to the minute.
#pragma once

#include "platform/date_time.h"

namespace nvq {

// The calendar date of ADate with the hour, minute and second of ATime; milliseconds 0.
DateTime CombineDateTime(const DateTime& ADate, const DateTime& ATime);
// True when both have the same hour and minute (date and seconds ignored).
bool SameHourMinute(const DateTime& A, const DateTime& B);

}  // namespace nvq
