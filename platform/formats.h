// The text formats of dates and amounts in messages, SQL and logs, written with the
// separators of the given regional settings.
#pragma once

#include <string>

#include "platform/date_time.h"
#include "platform/money.h"
#include "platform/regional_settings.h"

namespace nvq {

// "dd/mm/yyyy": 15.03.2013 under Turkish settings.
std::string FormatDate(const DateTime& value, const TRegionalSettings& rs);
// "dd/mm/yyyy HH:NN:SS:ZZZ": 15.03.2013 14:05:09:750 under Turkish settings.
std::string FormatDateTimeMs(const DateTime& value, const TRegionalSettings& rs);
// "#,##0.00TL": grouped thousands, two decimals (half away from zero), "TL" appended:
// 1.234,50TL under Turkish settings, -0,05TL for minus five kuruş.
std::string FormatAmountTL(const Money& value, const TRegionalSettings& rs);
// The regional short date, then a blank and the long time unless the time is exactly
// 00:00:00.000 (a time of 00:00:00.500 is shown).
std::string FormatShortDateLongTime(const DateTime& value, const TRegionalSettings& rs);
// A strftime-style pattern (%d %m %Y %y %H %I %M %S %p %%) applied to a DateTime.
std::string FormatPattern(const DateTime& value, const std::string& pattern);

}  // namespace nvq
