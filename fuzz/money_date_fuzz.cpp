// Fuzz target: amounts and dates as they are read from databases: Money's text form,
// ISO date-times and OLE dates (the 8 bytes of a double).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/date_time.h"
#include "platform/money.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  if (const std::optional<nvq::Money> amount = nvq::Money::Parse(text)) {
    amount->ToString();
    amount->RoundHalfEven();
  }
  if (const std::optional<nvq::DateTime> moment = nvq::DateTime::ParseIso(text)) moment->ToIso();
  if (ASize >= sizeof(double)) {
    double oleDate = 0;
    std::memcpy(&oleDate, AData, sizeof oleDate);
    try {
      nvq::DateTime::FromOleDate(oleDate).ToOleDate();
    } catch (const std::invalid_argument&) {
      // No date: refused as documented.
    }
  }
  return 0;
}
