// A condition variable with a deadline on the monotonic clock: a change of the wall
// clock neither fires the timer early nor holds it back.
#include "launcher/pass_timer.h"

namespace nvq {

TPassTimer::TPassTimer(std::chrono::milliseconds AInterval, std::function<void()> AOnTimer)
    : FInterval(AInterval), FOnTimer(std::move(AOnTimer)) {}

void TPassTimer::SetEnabled(bool AEnabled) {
  std::lock_guard lock(FMutex);
  if (AEnabled == FEnabled) return;
  FEnabled = AEnabled;
  if (AEnabled) FDue = TSteadyClock::now() + FInterval;
  FChanged.notify_all();
}

bool TPassTimer::Enabled() const {
  std::lock_guard lock(FMutex);
  return FEnabled;
}

void TPassTimer::Run() {
  std::unique_lock lock(FMutex);
  while (!FTerminated) {
    if (!FEnabled) {
      FChanged.wait(lock);
      continue;
    }
    if (TSteadyClock::now() < FDue) {
      FChanged.wait_until(lock, FDue);
      continue;
    }
    // Periodic: if the callback leaves the timer enabled, the next expiry is one interval on.
    FDue = TSteadyClock::now() + FInterval;
    lock.unlock();
    FOnTimer();
    lock.lock();
  }
}

void TPassTimer::Terminate() {
  std::lock_guard lock(FMutex);
  FTerminated = true;
  FChanged.notify_all();
}

}  // namespace nvq
