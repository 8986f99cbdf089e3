// SabotageCase: one way of breaking a business database (an SQL script) and the text the run's
// error record must then hold, for the parameterised failure suites of the triggers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace nvq::test {

struct SabotageCase {
  const char* name;
  const char* sabotage;
  const char* expectedText;
};

inline void PrintTo(const SabotageCase& c, std::ostream* os) { *os << c.name; }

// Names each instantiated case after its name field.
inline std::string SabotageName(const ::testing::TestParamInfo<SabotageCase>& AInfo) {
  return AInfo.param.name;
}

}  // namespace nvq::test
