// DateTime: a local wall-clock moment with millisecond precision, the one time value
// the system passes around (queue windows, marks, server clock, task schedules).
// It carries no time zone: it is what the machine's or the server's clock showed.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nvq {

class DateTime {
 public:
  // 1899-12-30 00:00:00.000, the origin of OLE Automation dates.
  DateTime();

  // Throws std::invalid_argument when a field is out of range (month 13, 31 April, hour 24 ...).
  static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, int millisecond = 0);
  // Milliseconds since 1970-01-01 00:00:00.000 of the same wall clock (may be negative).
  static DateTime FromUnixMilliseconds(int64_t ms);
  // Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (also with 'T' between date and time).
  // Returns nullopt for any other text.
  static std::optional<DateTime> ParseIso(std::string_view text);
  // A time of day as people write it: "H:MM" or "HH:MM" (9:30, 09:30), hours 0 to 23,
  // minutes 00 to 59, blanks around it ignored. Gives that time on 1899-12-30, the day
  // times of day are stored on (OLE date 0 plus the fraction of the day); nullopt for any
  // other text.
  static std::optional<DateTime> ParseTimeOfDay(std::string_view text);
  // A moment as people write it: "16.12.2026 10:00" (day, month and hour of one or two
  // digits, "D.M.YYYY[ H:MM[:SS]]") or the ISO forms of ParseIso, where the hour may have
  // one digit too ("2026-12-16 9:30"); blanks around it ignored. nullopt for any other
  // text and for a date that does not exist.
  static std::optional<DateTime> ParseWritten(std::string_view text);
  // OLE Automation date: days since 1899-12-30 plus the elapsed fraction of the day.
  // Rounded to the nearest millisecond. Throws std::invalid_argument for NaN/infinite values
  // or values outside the years 100..9999.
  static DateTime FromOleDate(double oleDate);

  int64_t UnixMilliseconds() const { return ms_; }
  double ToOleDate() const;

  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Millisecond() const;
  // 0 = Sunday ... 6 = Saturday.
  int DayOfWeek() const;

  // The calendar day of this moment at 00:00:00.000.
  DateTime DateOnly() const;
  DateTime AddMilliseconds(int64_t ms) const { return FromUnixMilliseconds(ms_ + ms); }
  DateTime AddSeconds(int64_t s) const { return AddMilliseconds(s * 1000); }
  DateTime AddMinutes(int64_t m) const { return AddMilliseconds(m * 60'000); }
  DateTime AddDays(int64_t d) const { return AddMilliseconds(d * 86'400'000); }

  // "YYYY-MM-DD HH:MM:SS.mmm": the form dates are stored in by the embedded database.
  std::string ToIso() const;

  auto operator<=>(const DateTime&) const = default;

 private:
  explicit DateTime(int64_t ms) : ms_(ms) {}
  int64_t ms_;
};

}  // namespace nvq
