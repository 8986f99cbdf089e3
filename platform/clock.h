// Clock: where the logic reads "now" from. The program uses the machine's local clock;
// tests hand in a clock fixed at the moment they need (1 January, midnight, a given minute).
#pragma once

#include <ctime>

#include "platform/date_time.h"

namespace nvq {

// The local wall-clock time of a moment of the system's real-time clock (what SystemClock
// reads, or a file's modification time), in the machine's time zone. A leap second reads as
// second 59.
DateTime LocalTimeOf(const timespec& AMoment);

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local wall-clock time.
  virtual DateTime Now() const = 0;
};

// The machine's local time zone, as the C library resolves it (TZ, /etc/localtime).
class SystemClock final : public Clock {
 public:
  DateTime Now() const override;
};

// Always answers the moment it was given; Set moves it.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime now) : now_(now) {}
  DateTime Now() const override { return now_; }
  void Set(DateTime now) { now_ = now; }

 private:
  DateTime now_;
};

}  // namespace nvq
