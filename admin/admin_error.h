// The two ways a command fails: a failure the operator can act on (exit status 1), and a
// command line that does not make sense (exit status 2). Both carry a Turkish text.
#pragma once

#include <stdexcept>

namespace nvq::admin {

class TAdminError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nvq::admin
