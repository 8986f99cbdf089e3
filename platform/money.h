// Money: an exact amount with four decimal places (SQL Server's money), held as an
// integer count of ten-thousandths so that no binary floating point touches an amount.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nvq {

class Money {
 public:
  Money() = default;
  static Money FromUnits(int64_t tenThousandths) { return Money(tenThousandths); }
  // Throws std::out_of_range when the amount does not fit (beyond ±922,337,203,685,477).
  static Money FromWhole(int64_t whole);
  // Reads "-12", "12.5", "1234.56789" (rounded half to even at the fourth decimal, however
  // many decimals follow), "1e3" style exponents as SQLite prints large reals. nullopt for
  // any other text and for an amount that does not fit.
  static std::optional<Money> Parse(std::string_view text);

  int64_t Units() const { return units_; }
  // The amount rounded to a whole number, halves to the even neighbour (10.5 -> 10, 11.5 -> 12).
  int64_t RoundHalfEven() const;
  // Plain decimal text with four decimals and '.' as separator: "-12.5000".
  std::string ToString() const;

  auto operator<=>(const Money&) const = default;

 private:
  explicit Money(int64_t units) : units_(units) {}
  int64_t units_ = 0;
};

}  // namespace nvq
