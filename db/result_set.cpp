// Reading columns of a fully fetched result, with the conversions every backend shares.
#include "db/result_set.h"

#include <stdexcept>

#include "db/database_error.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

std::string MoneyText(const Money& m) {
  // Trim trailing zeros of the four decimals: 10.2500 -> 10.25, 12.0000 -> 12.
  std::string text = m.ToString();
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Every row must hold one value per column, in column order, because Get uses a position found in
// columns_ as the index into the row.
ResultSet::ResultSet(std::vector<std::string> columns, std::vector<std::vector<Value>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

bool ResultSet::HasColumn(std::string_view name) const {
  for (const auto& c : columns_)
    if (EqualsNoCase(c, name)) return true;
  return false;
}

// A linear scan on every read. When two columns share a name, the first one wins.
size_t ResultSet::IndexOf(std::string_view column) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualsNoCase(columns_[i], column)) return i;
  throw DatabaseError("Sütun bulunamadı: " + std::string(column));
}

// The name is looked up before the row is checked, so an unknown column is reported as such even
// on an empty result. The reference points into rows_ and lives no longer than this object's rows.
const Value& ResultSet::Get(std::string_view column) const {
  const size_t index = IndexOf(column);
  if (Eof()) throw DatabaseError("Okunacak satır yok: " + std::string(column));
  return rows_[current_][index];
}

// The db:: is needed: inside the class, the plain name finds this member and hides the free
// function.
bool ResultSet::IsNull(std::string_view column) const { return db::IsNull(Get(column)); }

std::string ResultSet::AsString(std::string_view column) const {
  const Value& v = Get(column);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* m = std::get_if<Money>(&v)) return MoneyText(*m);
  if (const auto* d = std::get_if<DateTime>(&v)) return d->ToIso();
  return "";
}

int64_t ResultSet::AsInteger(std::string_view column) const {
  const Value& v = Get(column);
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* s = std::get_if<std::string>(&v)) {
    long long parsed = 0;
    if (ParseInt64(Trim(*s), parsed)) return parsed;
    throw DatabaseError("'" + *s + "' geçerli bir tamsayı değil (" + std::string(column) + ")");
  }
  if (const auto* m = std::get_if<Money>(&v)) {
    // Units are ten-thousandths: 12.0000 is 120,000 units, leaves no remainder and gives 12, while
    // 12.5000 is 125,000 units, leaves 5,000 and throws instead of rounding.
    if (m->Units() % 10'000 == 0) return m->Units() / 10'000;
    throw DatabaseError("'" + MoneyText(*m) + "' geçerli bir tamsayı değil (" + std::string(column) + ")");
  }
  // Refused explicitly, since a date would otherwise fall through to the 0 meant for NULL.
  if (std::holds_alternative<DateTime>(v))
    throw DatabaseError("Tarih değeri tamsayı olarak okunamaz (" + std::string(column) + ")");
  return 0;
}

Money ResultSet::AsMoney(std::string_view column) const {
  const Value& v = Get(column);
  if (const auto* m = std::get_if<Money>(&v)) return *m;
  if (const auto* i = std::get_if<int64_t>(&v)) {
    try {
      // FromWhole signals a number beyond its range with std::out_of_range; translating it keeps
      // DatabaseError the type callers catch for a bad value.
      return Money::FromWhole(*i);
    } catch (const std::out_of_range&) {
      throw DatabaseError(std::to_string(*i) + " tutar olarak çok büyük (" + std::string(column) + ")");
    }
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (auto parsed = Money::Parse(*s)) return *parsed;
    throw DatabaseError("'" + *s + "' geçerli bir tutar değil ya da çok büyük (" + std::string(column) + ")");
  }
  if (std::holds_alternative<DateTime>(v))
    throw DatabaseError("Tarih değeri tutar olarak okunamaz (" + std::string(column) + ")");
  return Money();
}

DateTime ResultSet::AsDateTime(std::string_view column) const {
  const Value& v = Get(column);
  if (const auto* d = std::get_if<DateTime>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (auto parsed = DateTime::ParseIso(Trim(*s))) return *parsed;
    throw DatabaseError("'" + *s + "' geçerli bir tarih değil (" + std::string(column) + ")");
  }
  // NULL must be told apart here, as whatever is left after it, an integer or Money, is refused
  // rather than taken for a day count.
  if (db::IsNull(v)) return DateTime();
  throw DatabaseError("Sayı tarih olarak okunamaz (" + std::string(column) + ")");
}

}  // namespace nvq::db
