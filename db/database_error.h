// DatabaseError: every failure of the database layer (connect, prepare, execute, read a column).
// Its text is meant for an administrator and never holds a password or connection string.
#pragma once

#include <stdexcept>
#include <string>

namespace nvq::db {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nvq::db
