// TNvqAppLaunchService: the launcher daemon's life cycle. The service thread takes start,
// stop, pause and continue requests; the main thread runs the pass timer, and each pass
// reads the task list and starts the due programs. The timer is off for the length of a
// pass, so a pass begins one interval after the previous one ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "launcher/app_launch_log.h"
#include "launcher/pass_timer.h"
#include "launcher/scheduled_tasks.h"

namespace nvq {

inline constexpr const char* kServiceName = "NvqAppLaunchService";
inline constexpr const char* kServiceDescription =
    "Bu hizmet belirli saatlerde ve günlerde otomatik uygulama çalıştırmaktır.";

enum TServiceControl : uint8_t { scStop, scPause, scContinue };
enum TServiceState : uint8_t { ssStartPending, ssRunning, ssPaused, ssStopped };

class TNvqAppLaunchService {
 public:
  // The log and the task operations must outlive the service.
  TNvqAppLaunchService(TAppLaunchLog& ALog, TScheduledTasks& ATasks,
                       std::chrono::milliseconds AInterval = std::chrono::seconds(30));

  // Appends one entry to the log; never fails.
  void AddToLog(const std::string& ALog);

  // Service thread: logs the start, reports it to the service manager, enables the timer.
  void ServiceStart();
  // Service thread: serves control requests until a stop, then switches the timer off
  // and ends the main thread's loop (after a pass in progress). Pause and continue only
  // change the reported state: passes go on while paused.
  void ServiceExecute();
  // Answers a stop: switches the timer off and reports the stop. Does not interrupt a
  // pass in progress, not even one waiting for a program.
  void ServiceStop();
  // Queues a control request for ServiceExecute; callable from any thread.
  void PostControl(TServiceControl AControl);
  TServiceState State() const;

  // Main thread: runs the timer's passes until ServiceExecute has ended.
  void RunMessageLoop();
  // One scheduling pass: timer off, log size rule, read the list, launch the due tasks
  // one after another, clear the list, timer on. Errors are logged, never thrown.
  void tmrLaunchTimer();

 private:
  void SetState(TServiceState AState, const std::string& ANotification);

  TAppLaunchLog& FLog;
  TScheduledTasks& FTasks;
  TPassTimer tmrLaunch;
  mutable std::mutex FMutex;
  std::condition_variable FControlPosted;
  std::deque<TServiceControl> FControls;
  TServiceState FState = ssStartPending;
};

}  // namespace nvq
