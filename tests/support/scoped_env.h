// ScopedEnv: sets (or, given nullptr, removes) an environment variable for the life of the
// object, then puts the old value back; for the settings the backends read at connect.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace nvq::test {

class ScopedEnv {
 public:
  ScopedEnv(const char* AName, const char* AValue) : FName(AName) {
    if (const char* old = std::getenv(AName)) FOld = old;
    if (AValue)
      setenv(AName, AValue, 1);
    else
      unsetenv(AName);
  }
  ~ScopedEnv() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace nvq::test
