// Finding named parameter values.
#include "db/value.h"

#include "db/database_error.h"
#include "platform/text.h"

namespace nvq::db {

// The scan stops at the first match, so a name given twice yields its earlier value. The reference
// points into AParams and lasts only while that vector is left unchanged.
const Value& ParamValue(const Params& AParams, const std::string& AName) {
  for (const auto& param : AParams)
    if (EqualsNoCase(param.name, AName)) return param.value;
  throw DatabaseError("Parametre değeri verilmedi: :" + AName);
}

const Value& ParamValue(const Params& AParams, size_t APlace, const std::string& AName) {
  if (APlace < AParams.size() &&
      (AParams[APlace].name == AName || EqualsNoCase(AParams[APlace].name, AName)))
    return AParams[APlace].value;
  // A place past the end, or one holding another name, costs only this scan.
  return ParamValue(AParams, AName);
}

}  // namespace nvq::db
