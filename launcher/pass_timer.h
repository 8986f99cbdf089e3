// TPassTimer: the periodic timer that drives the launcher's passes. Its expiries run on the
// thread that calls Run, so a pass never overlaps another; between expiries that thread
// sleeps in one timed wait and costs nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace nvq {

class TPassTimer {
 public:
  // Created disabled. AOnTimer is called at every expiry, on the thread running Run.
  TPassTimer(std::chrono::milliseconds AInterval, std::function<void()> AOnTimer);

  // Enabling a disabled timer starts a full interval from now; enabling an enabled one
  // leaves its interval running. Callable from any thread, also from AOnTimer.
  void SetEnabled(bool AEnabled);
  bool Enabled() const;
  // Calls AOnTimer at each expiry until Terminate; returns after the call in progress ends.
  void Run();
  // Makes Run return; a pass in progress is not interrupted. Callable from any thread.
  void Terminate();

 private:
  using TSteadyClock = std::chrono::steady_clock;
  const std::chrono::milliseconds FInterval;
  const std::function<void()> FOnTimer;
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  bool FEnabled = false;
  bool FTerminated = false;
  TSteadyClock::time_point FDue;
};

}  // namespace nvq
