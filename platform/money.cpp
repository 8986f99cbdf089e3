// Exact decimal parsing and rounding for Money.
#include "platform/money.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace nvq {
namespace {

// Divides by 10^shift rounding half to even; value may be negative.
__int128 DivideHalfEven(__int128 value, int shift) {
  __int128 divisor = 1;
  for (int i = 0; i < shift; ++i) divisor *= 10;
  __int128 quotient = value / divisor;
  __int128 remainder = value % divisor;
  if (remainder < 0) remainder = -remainder;
  const __int128 twice = remainder * 2;
  if (twice > divisor || (twice == divisor && quotient % 2 != 0)) quotient += value < 0 ? -1 : 1;
  return quotient;
}

}  // namespace

std::optional<Money> Money::Parse(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  __int128 mantissa = 0;
  int decimals = 0;
  bool anyDigit = false, inFraction = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (mantissa < (__int128{1} << 100)) {
        mantissa = mantissa * 10 + (c - '0');
        if (inFraction) ++decimals;
      } else if (!inFraction) {
        return std::nullopt;  // far beyond any amount
      }
    } else if (c == '.' && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    char* end = nullptr;
    const std::string rest(text.substr(pos + 1));
    const long e = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '\0' || e > 30 || e < -30) return std::nullopt;
    exponent = static_cast<int>(e);
    pos = text.size();
  }
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos != text.size()) return std::nullopt;
  // units = mantissa * 10^(4 - decimals + exponent)
  int scale = 4 - decimals + exponent;
  __int128 units = mantissa;
  for (; scale > 0; --scale) {
    units *= 10;
    if (units > std::numeric_limits<int64_t>::max()) return std::nullopt;
  }
  if (scale < 0) units = DivideHalfEven(units, -scale);
  if (units > std::numeric_limits<int64_t>::max()) return std::nullopt;
  return Money(static_cast<int64_t>(negative ? -units : units));
}

int64_t Money::RoundHalfEven() const { return static_cast<int64_t>(DivideHalfEven(units_, 4)); }

std::string Money::ToString() const {
  const bool negative = units_ < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(units_) : static_cast<unsigned long long>(units_);
  char text[40];
  std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "", magnitude / 10'000,
                magnitude % 10'000);
  return text;
}

}  // namespace nvq
