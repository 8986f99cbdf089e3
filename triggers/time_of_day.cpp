// Placing and comparing times of day.
#include "triggers/time_of_day.h"

namespace nvq {

DateTime CombineDateTime(const DateTime& ADate, const DateTime& ATime) {
  // 3 May 2024 with 08:30:15 gives 3 May 2024 08:30:15; the date part of ATime is ignored.
  return DateTime::FromParts(ADate.Year(), ADate.Month(), ADate.Day(), ATime.Hour(),
                             ATime.Minute(), ATime.Second());
}

bool SameHourMinute(const DateTime& A, const DateTime& B) {
  // Dates and seconds do not count: 09:15:00 matches 09:15:59.
  return A.Hour() == B.Hour() && A.Minute() == B.Minute();
}

}  // namespace nvq
