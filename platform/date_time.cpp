// Calendar arithmetic for DateTime: civil dates to day numbers and back
// (the proleptic Gregorian algorithms of H. Hinnant), ISO text and OLE dates.
#include "platform/date_time.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace nvq {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// Days from 1970-01-01 back to 1899-12-30.
constexpr int64_t kOleEpochDays = -25'569;

// Days from 1970-01-01 to the given date. Years are counted from March, so a leap day comes last
// and does not shift the months before it. For 1970-01-01 the year becomes 1969, era 4 and year
// 369 of the era; the day of the year is 306 and the day of the era 135080. 4 * 146097 + 135080 -
// 719468 gives 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Eras are 400-year blocks of 146097 days. The division rounds down for negative years too, so
  // the year within the era stays in 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of DaysFromCivil, through the same eras and March-based years.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, so the last day of a leap year stays in that
  // year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  return {y + (m <= 2), m, d};
}

// C++ division rounds toward zero, which would put moments before 1970 on the wrong day. For -1 ms
// this gives day -1, and MsOfDay then gives 86399999, the last millisecond of 1969-12-31.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The month indexes the table, so it must already be known to lie in 1 to 12.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int64_t DayNumber(int64_t ms) { return FloorDiv(ms, kMsPerDay); }
int64_t MsOfDay(int64_t ms) { return ms - DayNumber(ms) * kMsPerDay; }

// Reads what people type, one field after another.
class TTextCursor {
 public:
  explicit TTextCursor(std::string_view AText) : FText(AText) {
    while (!FText.empty() && (FText.front() == ' ' || FText.front() == '\t')) FText.remove_prefix(1);
    while (!FText.empty() && (FText.back() == ' ' || FText.back() == '\t')) FText.remove_suffix(1);
  }
  // AMin to AMax decimal digits and no further digit; ACount gets how many there were.
  bool Number(size_t AMin, size_t AMax, int& AValue, size_t* ACount = nullptr) {
    size_t count = 0;
    int value = 0;
    while (count < AMax && FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
      value = value * 10 + (FText[FPos++] - '0');
      ++count;
    }
    AValue = value;
    if (ACount) *ACount = count;
    // A digit left over is a failure, not the start of the next field: "123" read with a maximum
    // of 2 is refused. The position is not put back, so callers give up after a false.
    return count >= AMin && !(FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9');
  }
  // Stays in place when the character differs, so it also serves to test for an optional part.
  bool Skip(char AChar) {
    if (FPos == FText.size() || FText[FPos] != AChar) return false;
    ++FPos;
    return true;
  }
  // Milliseconds of a fraction of a second ("5" is 500); digits beyond them are dropped.
  bool Fraction(int& AMilliseconds) {
    const size_t start = FPos;
    int scale = 100;
    AMilliseconds = 0;
    // The scale runs 100, 10, 1 and then 0, so "1234" adds 100, 20, 3 and nothing.
    for (; FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9'; ++FPos, scale /= 10)
      AMilliseconds += (FText[FPos] - '0') * scale;
    return FPos > start;
  }
  bool AtEnd() const { return FPos == FText.size(); }

 private:
  // Only a view: the text must outlive the cursor.
  std::string_view FText;
  size_t FPos = 0;
};

struct TWrittenTime {
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// "H:MM", and with ASeconds also ":SS" and ".fff" after it.
bool ReadClock(TTextCursor& ACursor, bool ASeconds, TWrittenTime& ATime) {
  // Hours may have one digit, minutes need two, so "9:5" is refused.
  if (!ACursor.Number(1, 2, ATime.Hour) || !ACursor.Skip(':') || !ACursor.Number(2, 2, ATime.Minute)) return false;
  if (ATime.Hour > 23 || ATime.Minute > 59) return false;
  // Without seconds the reading stops here; a remaining ":15" is left for the caller's AtEnd check
  // to refuse.
  if (!ASeconds || !ACursor.Skip(':')) return true;
  if (!ACursor.Number(2, 2, ATime.Second) || ATime.Second > 59) return false;
  return !ACursor.Skip('.') || ACursor.Fraction(ATime.Millisecond);
}

}  // namespace

DateTime::DateTime() : ms_(kOleEpochDays * kMsPerDay) {}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
  // The order matters: DaysInMonth may be called only after the month has passed its check.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || millisecond < 0 || millisecond > 999) {
    char text[96];
    std::snprintf(text, sizeof text, "Geçersiz tarih: %04d-%02d-%02d %02d:%02d:%02d.%03d", year,
                  month, day, hour, minute, second, millisecond);
    throw std::invalid_argument(text);
  }
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return DateTime(days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * int64_t{1000} +
                  millisecond);
}

DateTime DateTime::FromUnixMilliseconds(int64_t ms) { return DateTime(ms); }

std::optional<DateTime> DateTime::ParseIso(std::string_view text) {
  // Checks the length before reading, so a short text gives false.
  auto digits = [&](size_t pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, mo) ||
      text[7] != '-' || !digits(8, 2, d))
    return std::nullopt;
  size_t pos = 10;
  if (pos < text.size()) {
    if ((text[pos] != ' ' && text[pos] != 'T') || !digits(pos + 1, 2, h) ||
        pos + 3 >= text.size() || text[pos + 3] != ':' || !digits(pos + 4, 2, mi))
      return std::nullopt;
    pos += 6;
    if (pos < text.size()) {
      if (text[pos] != ':' || !digits(pos + 1, 2, s)) return std::nullopt;
      pos += 3;
      if (pos < text.size()) {
        if (text[pos] != '.') return std::nullopt;
        // Up to nanoseconds may come from other writers; keep milliseconds, drop the rest.
        size_t end = pos + 1;
        int scale = 100;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
          if (scale > 0) ms += (text[end] - '0') * scale;
          scale /= 10;
          ++end;
        }
        // A point needs at least one digit after it, and nothing may follow the digits.
        if (end == pos + 1 || end != text.size()) return std::nullopt;
      }
    }
  }
  // The text has the right form here, but the date may not exist, such as 2026-02-30; FromParts
  // decides that.
  try {
    return FromParts(y, mo, d, h, mi, s, ms);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

std::optional<DateTime> DateTime::ParseTimeOfDay(std::string_view text) {
  TTextCursor cursor(text);
  TWrittenTime time;
  if (!ReadClock(cursor, false, time) || !cursor.AtEnd()) return std::nullopt;
  return FromParts(1899, 12, 30, time.Hour, time.Minute);
}

std::optional<DateTime> DateTime::ParseWritten(std::string_view text) {
  TTextCursor cursor(text);
  int first = 0, year = 0, month = 0, day = 0;
  size_t digits = 0;
  if (!cursor.Number(1, 4, first, &digits)) return std::nullopt;
  // Four leading digits can only be a year, so their number alone picks between the ISO and the
  // day-first form.
  const bool iso = digits == 4;
  if (iso) {
    year = first;
    if (!cursor.Skip('-') || !cursor.Number(2, 2, month) || !cursor.Skip('-') || !cursor.Number(2, 2, day))
      return std::nullopt;
  } else {
    day = first;
    if (digits > 2 || !cursor.Skip('.') || !cursor.Number(1, 2, month) || !cursor.Skip('.') ||
        !cursor.Number(4, 4, year))
      return std::nullopt;
  }
  TWrittenTime time;
  // A date without a time keeps the zeros of TWrittenTime and means midnight.
  if (!cursor.AtEnd()) {
    if (!cursor.Skip(' ') && !(iso && cursor.Skip('T'))) return std::nullopt;
    while (cursor.Skip(' ')) {
    }
    if (!ReadClock(cursor, true, time) || !cursor.AtEnd()) return std::nullopt;
  }
  try {
    return FromParts(year, month, day, time.Hour, time.Minute, time.Second, time.Millisecond);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

DateTime DateTime::FromOleDate(double oleDate) {
  // Beyond these the year leaves 100..9999, as with the OLE date range itself.
  if (!std::isfinite(oleDate) || oleDate < -657434.0 || oleDate >= 2958466.0)
    throw std::invalid_argument("Geçersiz OLE tarih değeri");
  // Negative OLE dates count the day backwards but the time of day forwards.
  const double wholeDays = std::trunc(oleDate);
  const double fraction = std::fabs(oleDate - wholeDays);
  // Rounding can reach a full 86400000 ms; the sum below then carries into 00:00 of the next day.
  const int64_t msOfDay = std::llround(fraction * kMsPerDay);
  const int64_t days = static_cast<int64_t>(wholeDays) + kOleEpochDays;
  return DateTime(days * kMsPerDay + msOfDay);
}

double DateTime::ToOleDate() const {
  const int64_t days = DayNumber(ms_) - kOleEpochDays;
  const double fraction = static_cast<double>(MsOfDay(ms_)) / kMsPerDay;
  // Mirrors FromOleDate: before the origin the fraction is subtracted, so 1899-12-29 06:00 becomes
  // -1.25.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

int DateTime::Year() const { return static_cast<int>(CivilFromDays(DayNumber(ms_)).year); }
int DateTime::Month() const { return static_cast<int>(CivilFromDays(DayNumber(ms_)).month); }
int DateTime::Day() const { return static_cast<int>(CivilFromDays(DayNumber(ms_)).day); }
int DateTime::Hour() const { return static_cast<int>(MsOfDay(ms_) / 3'600'000); }
int DateTime::Minute() const { return static_cast<int>(MsOfDay(ms_) / 60'000 % 60); }
int DateTime::Second() const { return static_cast<int>(MsOfDay(ms_) / 1000 % 60); }
int DateTime::Millisecond() const { return static_cast<int>(MsOfDay(ms_) % 1000); }
int DateTime::DayOfWeek() const {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((DayNumber(ms_) % 7) + 11) % 7);
}

// The day number is rounded down, so this also goes back to midnight for moments before 1970.
DateTime DateTime::DateOnly() const { return DateTime(DayNumber(ms_) * kMsPerDay); }

// Every bound and stored date goes through here, so the digits are written by hand.
std::string DateTime::ToIso() const {
  const Civil date = CivilFromDays(DayNumber(ms_));
  const int64_t inDay = MsOfDay(ms_);
  // FromUnixMilliseconds and the Add methods check no range, so a year may not fit the four fixed
  // places below.
  if (date.year < 0 || date.year > 9999) {
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d.%03d",
                  static_cast<long long>(date.year), date.month, date.day, Hour(), Minute(),
                  Second(), Millisecond());
    return text;
  }
  std::string text = "0000-00-00 00:00:00.000";
  // AEnd is the index of the field's last digit; digits are filled from there to the left, and
  // unused places get zeros. put(6, 3, 2) writes "03" to places 5 and 6.
  const auto put = [&text](size_t AEnd, int64_t AValue, int ADigits) {
    for (int i = 0; i < ADigits; ++i, AValue /= 10) text[AEnd - i] = static_cast<char>('0' + AValue % 10);
  };
  put(3, date.year, 4);
  put(6, date.month, 2);
  put(9, date.day, 2);
  put(12, inDay / 3'600'000, 2);
  put(15, inDay / 60'000 % 60, 2);
  put(18, inDay / 1000 % 60, 2);
  put(22, inDay % 1000, 3);
  return text;
}

}  // namespace nvq
