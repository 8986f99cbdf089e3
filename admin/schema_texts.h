// The schema scripts of schema/ as built into the program: "sqlite/system.sql" and the like
// mapped to their text.
#pragma once

#include <map>
#include <string>

namespace nvq::admin {

const std::map<std::string, std::string>& SchemaTexts();

}  // namespace nvq::admin
