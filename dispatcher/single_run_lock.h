// TSingleRunLock: a courtesy on one machine: a postilla started while another runs there ends
// at once instead of finding every database's lease taken. What keeps runners apart is the
// lease in each business database (dispatcher/database_lease.h); nothing depends on this lock.
// It is an flock on Postilla.lock in the log folder, released by the kernel when the process
// ends, however it ends.
#pragma once

#include <string>

namespace nvq {

class TSingleRunLock {
 public:
  enum class TState { lsAcquired, lsHeldByOther, lsUnavailable };

  // Tries once, without waiting. lsUnavailable: the lock file cannot be made (folder not
  // creatable); the run then goes ahead without it, its databases still guarded by their leases.
  explicit TSingleRunLock(const std::string& AFolder);
  ~TSingleRunLock();
  TSingleRunLock(const TSingleRunLock&) = delete;
  TSingleRunLock& operator=(const TSingleRunLock&) = delete;

  TState State() const { return FState; }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  int FDescriptor = -1;
  TState FState = TState::lsUnavailable;
};

}  // namespace nvq
