// flock-based single-instance lock.
#include "dispatcher/single_run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/paths.h"

namespace nvq {

// Takes an exclusive flock without waiting and keeps it by leaving the descriptor open until the
// destructor closes it.
TSingleRunLock::TSingleRunLock(const std::string& AFolder)
    : FPath(JoinPath(AFolder, "Postilla.lock")) {
  if (!EnsureFolder(AFolder)) return;
  FDescriptor = open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (FDescriptor < 0) return;
  if (flock(FDescriptor, LOCK_EX | LOCK_NB) == 0) {
    FState = TState::lsAcquired;
  } else {
    // errno is read before close, which may overwrite it and blur "held by another" with a real
    // failure.
    FState = errno == EWOULDBLOCK ? TState::lsHeldByOther : TState::lsUnavailable;
    close(FDescriptor);
    FDescriptor = -1;
  }
}

TSingleRunLock::~TSingleRunLock() {
  if (FDescriptor >= 0) close(FDescriptor);
}

}  // namespace nvq
