// Finding named parameter values.
#include "db/value.h"

#include "db/database_error.h"
#include "platform/text.h"

namespace nvq::db {

const Value& ParamValue(const Params& AParams, const std::string& AName) {
  for (const auto& param : AParams)
    if (EqualsNoCase(param.name, AName)) return param.value;
  throw DatabaseError("Parametre değeri verilmedi: :" + AName);
}

}  // namespace nvq::db
