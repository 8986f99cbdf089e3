// Regional settings: the separators and patterns dates and amounts are written with,
// read once from the process locale (LC_TIME, LC_NUMERIC) or given explicitly.
#pragma once

#include <string>

namespace nvq {

struct TRegionalSettings {
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  // strftime-style patterns for the regional short date and long time
  // (%d %m %Y %y %H %I %M %S %p are understood).
  std::string ShortDatePattern = "%m/%d/%Y";
  std::string LongTimePattern = "%H:%M:%S";

  // Turkish (tr_TR): "." date, ":" time, "," decimal, "." thousands.
  static TRegionalSettings Turkish();
  // From the locale the process has set with setlocale (the C locale gives the defaults above).
  // A Turkish LC_TIME gives the dates Turkish users write, 16.12.2026, where the C library's
  // own data says 16-12-2026.
  static TRegionalSettings FromProcessLocale();

  // Sets the date separator, also in the short date pattern (whose order of day, month and
  // year stays). ASeparator must not be '%'.
  void SetDateSeparator(char ASeparator);
};

}  // namespace nvq
