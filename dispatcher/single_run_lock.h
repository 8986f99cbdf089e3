// TSingleRunLock: keeps two postilla runs on one machine from working at the same time.
// The sender relies on being alone on a queue; two overlapping runs would send the same
// waiting rows twice. The lock is an flock on Postilla.lock in the log folder, released by
// the kernel when the process ends, however it ends.
#pragma once

#include <string>

namespace nvq {

class TSingleRunLock {
 public:
  enum class TState { lsAcquired, lsHeldByOther, lsUnavailable };

  // Tries once, without waiting. lsUnavailable: the lock file cannot be made (folder not
  // creatable); the run then goes ahead without it.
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
