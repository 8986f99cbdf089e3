// Reads the regional separators from the C library's locale data.
#include "platform/regional_settings.h"

#include <clocale>
#include <cctype>
#include <langinfo.h>

namespace nvq {
namespace {

// First character of a pattern that is neither a conversion nor a letter: the separator.
char SeparatorOf(const std::string& pattern, char fallback) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%') {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    if (c < 128 && !std::isalnum(c) && c != ' ') return static_cast<char>(c);
  }
  return fallback;
}

}  // namespace

TRegionalSettings TRegionalSettings::Turkish() {
  TRegionalSettings s;
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.DecimalSeparator = ",";
  s.ThousandSeparator = ".";
  s.ShortDatePattern = "%d.%m.%Y";
  s.LongTimePattern = "%H:%M:%S";
  return s;
}

TRegionalSettings TRegionalSettings::FromProcessLocale() {
  TRegionalSettings s;
  const std::string dateFormat = nl_langinfo(D_FMT);
  const std::string timeFormat = nl_langinfo(T_FMT);
  if (!dateFormat.empty()) s.ShortDatePattern = dateFormat;
  if (!timeFormat.empty()) s.LongTimePattern = timeFormat;
  s.DateSeparator = SeparatorOf(s.ShortDatePattern, '/');
  s.TimeSeparator = SeparatorOf(s.LongTimePattern, ':');
  const lconv* numeric = std::localeconv();
  if (numeric->decimal_point && *numeric->decimal_point) s.DecimalSeparator = numeric->decimal_point;
  if (numeric->thousands_sep && *numeric->thousands_sep)
    s.ThousandSeparator = numeric->thousands_sep;
  else
    s.ThousandSeparator = s.DecimalSeparator == "," ? "." : ",";
  return s;
}

}  // namespace nvq
