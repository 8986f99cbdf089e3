// Date and amount formatting without the C library's locale state: the separators
// always come from the TRegionalSettings handed in.
#include "platform/formats.h"

#include <cstdio>
#include <cstdlib>

namespace nvq {
namespace {

std::string TwoDigits(int v) {
  // The common case without the C library's formatter: log lines format thousands of dates.
  if (v >= 0 && v < 100) return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  // Only values outside 0..99 get here. The width in %02d is a minimum, so 123 stays "123", and
  // snprintf cuts the text at seven characters.
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

}  // namespace

std::string FormatDate(const DateTime& value, const TRegionalSettings& rs) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", value.Day(), rs.DateSeparator,
                value.Month(), rs.DateSeparator, value.Year());
  return text;
}

std::string FormatDateTimeMs(const DateTime& value, const TRegionalSettings& rs) {
  char text[48];
  const char t = rs.TimeSeparator;
  // The text starts with a blank so that it can be appended straight to the date. The time
  // separator also stands before the milliseconds, which are padded to three digits.
  std::snprintf(text, sizeof text, " %02d%c%02d%c%02d%c%03d", value.Hour(), t, value.Minute(), t,
                value.Second(), t, value.Millisecond());
  return FormatDate(value, rs) + text;
}

std::string FormatAmountTL(const Money& value, const TRegionalSettings& rs) {
  // Round the four-decimal amount to cents, halves away from zero.
  const int64_t units = value.Units();
  const int64_t magnitude = units < 0 ? -units : units;
  // A cent is 100 units, so adding 50 before the truncating division rounds halves up on the
  // magnitude: 12,345,050 units give 123,451 cents, printed as 1.234,51TL under Turkish settings.
  const int64_t cents = (magnitude + 50) / 100;
  // The sign is decided after rounding, so -49 units print as zero without a minus, while -50
  // units become minus one cent.
  const bool negative = units < 0 && cents != 0;
  const std::string whole = std::to_string(cents / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5. The test on i keeps 123 from starting with one.
    if (i != 0 && (whole.size() - i) % 3 == 0) grouped += rs.ThousandSeparator;
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + rs.DecimalSeparator + TwoDigits(static_cast<int>(cents % 100)) +
         "TL";
}

std::string FormatPattern(const DateTime& value, const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A '%' that ends the pattern has no letter to go with it and is copied as it is.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'd': out += TwoDigits(value.Day()); break;
      case 'e': out += std::to_string(value.Day()); break;
      case 'm': out += TwoDigits(value.Month()); break;
      case 'Y': out += std::to_string(value.Year()); break;
      case 'y': out += TwoDigits(value.Year() % 100); break;
      case 'H': out += TwoDigits(value.Hour()); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 01.
      case 'I': out += TwoDigits(value.Hour() % 12 == 0 ? 12 : value.Hour() % 12); break;
      case 'M': out += TwoDigits(value.Minute()); break;
      case 'S': out += TwoDigits(value.Second()); break;
      case 'p': out += value.Hour() < 12 ? "AM" : "PM"; break;
      // The patterns passed here and for 'D' contain neither letter, so the recursion goes one
      // level deep.
      case 'T': out += FormatPattern(value, "%H:%M:%S"); break;
      case 'D': out += FormatPattern(value, "%m/%d/%y"); break;
      case '%': out += '%'; break;
      default: out += '%'; out += pattern[i]; break;
    }
  }
  return out;
}

std::string FormatShortDateLongTime(const DateTime& value, const TRegionalSettings& rs) {
  std::string text = FormatPattern(value, rs.ShortDatePattern);
  // FormatPattern has no letter for milliseconds, so 00:00:00.500 brings out the time part but
  // shows no fraction.
  if (value.Hour() != 0 || value.Minute() != 0 || value.Second() != 0 || value.Millisecond() != 0)
    text += " " + FormatPattern(value, rs.LongTimePattern);
  return text;
}

}  // namespace nvq
