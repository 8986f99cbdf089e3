// The machine's local clock.
#include "platform/clock.h"

namespace nvq {

DateTime LocalTimeOf(const timespec& AMoment) {
  tm local{};
  localtime_r(&AMoment.tv_sec, &local);
  // tm counts years from 1900 and months from 0. FromParts refuses second 60, so a leap second is
  // held at 59. Nanoseconds are cut, not rounded, to milliseconds.
  return DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                             static_cast<int>(AMoment.tv_nsec / 1'000'000));
}

DateTime SystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalTimeOf(ts);
}

}  // namespace nvq
