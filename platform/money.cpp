// Exact decimal parsing and rounding for Money.
#include "platform/money.h"

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace nvq {
namespace {

constexpr int64_t kUnitsPerWhole = 10'000;
constexpr int kDecimals = 4;
// Exponents beyond this move every digit out of reach of an int64 amount either way.
constexpr long kExponentLimit = 400;

// Divides by 10^4 rounding half to even; value may be negative.
int64_t DivideHalfEven(int64_t value) {
  int64_t quotient = value / kUnitsPerWhole;
  int64_t remainder = value % kUnitsPerWhole;
  if (remainder < 0) remainder = -remainder;
  const int64_t twice = remainder * 2;
  if (twice > kUnitsPerWhole || (twice == kUnitsPerWhole && quotient % 2 != 0))
    quotient += value < 0 ? -1 : 1;
  return quotient;
}

// The digits of a decimal number and where its point stands: the value is
// 0.d1d2d3... × 10^Point.
struct TDigits {
  std::string Digits;
  long Point = 0;
};

}  // namespace

Money Money::FromWhole(int64_t whole) {
  if (whole > std::numeric_limits<int64_t>::max() / kUnitsPerWhole ||
      whole < std::numeric_limits<int64_t>::min() / kUnitsPerWhole)
    throw std::out_of_range("tutar sınırların dışında: " + std::to_string(whole));
  return Money(whole * kUnitsPerWhole);
}

std::optional<Money> Money::Parse(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';

  TDigits number;
  bool anyDigit = false, inFraction = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (number.Digits.empty() && c == '0') {
        if (inFraction) --number.Point;  // a leading zero of the fraction moves the point
        continue;
      }
      number.Digits += c;
      if (!inFraction) ++number.Point;
    } else if (c == '.' && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponentNegative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
      exponentNegative = text[pos++] == '-';
    long exponent = 0;
    const size_t start = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
      if (exponent <= kExponentLimit) exponent = exponent * 10 + (text[pos] - '0');
    if (pos == start) return std::nullopt;
    number.Point += exponentNegative ? -exponent : exponent;
  }
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos != text.size()) return std::nullopt;
  if (number.Digits.empty()) return Money();

  // units = the digits up to the fourth decimal; the next digit and any non-zero digit
  // after it decide the rounding.
  const long unitDigits = number.Point + kDecimals;
  if (unitDigits > 19) return std::nullopt;  // beyond the int64 range at any digits
  __int128 units = 0;
  for (long i = 0; i < unitDigits; ++i)
    units = units * 10 + (i < static_cast<long>(number.Digits.size()) ? number.Digits[i] - '0' : 0);
  // With the point left of the rounding place the amount is below half a unit: 0.
  if (unitDigits >= 0 && unitDigits < static_cast<long>(number.Digits.size())) {
    const int next = number.Digits[unitDigits] - '0';
    const bool sticky = number.Digits.find_first_not_of('0', unitDigits + 1) != std::string::npos;
    if (next > 5 || (next == 5 && (sticky || units % 2 != 0))) ++units;
  }
  if (units > std::numeric_limits<int64_t>::max()) return std::nullopt;
  return Money(static_cast<int64_t>(negative ? -units : units));
}

int64_t Money::RoundHalfEven() const { return DivideHalfEven(units_); }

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
