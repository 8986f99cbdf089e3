// Named parameters (":name") turned into the "?" markers that ODBC binds by position. The
// scan knows SQL's quoting, so a colon inside a text literal, a quoted name or a comment is
// left as it stands.
#pragma once

#include <string>
#include <vector>

#include "db/value.h"

namespace nvq::db {

struct PositionalSql {
  std::string sql;                 // the text with every ":name" replaced by "?"
  std::vector<std::string> names;  // the parameter names in marker order (repeats kept)
};

// Rewrites ASql. A name starts with a letter or '_' and goes on with letters, digits and
// '_'; "::" (a cast in some dialects) is not a parameter. A "?" already in the text is
// refused (DatabaseError): callers name every parameter.
PositionalSql ToPositionalSql(const std::string& ASql);

// The first parameter marker of ASql outside quotes and comments (":name", or "?" when the
// text holds one), "" when it has none: such a text runs unchanged through ToPositionalSql.
std::string FirstParameterMarker(const std::string& ASql);

// The values of ANames in order, each found in AParams without regard to case.
// Throws DatabaseError naming the first parameter that has no value.
std::vector<Value> ValuesInOrder(const std::vector<std::string>& ANames, const Params& AParams);

}  // namespace nvq::db
