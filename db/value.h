// Value: one database value as the system binds and reads it: NULL, a 64-bit integer,
// a text (UTF-8), an exact Money amount or a DateTime. Parameters are named (":name").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/date_time.h"
#include "platform/money.h"

namespace nvq::db {

using Value = std::variant<std::monostate, int64_t, std::string, Money, DateTime>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// A named parameter: the name without the leading ':' and its value.
struct Param {
  std::string name;
  Value value;
};
using Params = std::vector<Param>;

// The value of the parameter named AName (without ':'; case does not matter).
// Throws DatabaseError "Parametre değeri verilmedi: :AName" when AParams has none.
const Value& ParamValue(const Params& AParams, const std::string& AName);
// The same for the value of the marker at APlace: callers usually give the values in the
// order of the markers, so that place is tried first.
const Value& ParamValue(const Params& AParams, size_t APlace, const std::string& AName);

}  // namespace nvq::db
