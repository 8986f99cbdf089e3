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
  static TRegionalSettings FromProcessLocale();
};

}  // namespace nvq
