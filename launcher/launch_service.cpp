// The start-up lines stay English, all other entries are Turkish, as administrators
// know them from the launcher's log.
#include "launcher/launch_service.h"

#include <exception>

#include "launcher/service_status.h"

namespace nvq {

// Runs passes over the task list from a timer while another thread handles control requests.
// PostControl queues a request and wakes ServiceExecute, which changes the state or ends its loop;
// RunMessageLoop runs the timer, whose callback is tmrLaunchTimer. FMutex guards only the state
// and the queue, and is not held while the service manager is notified or a pass runs.
TNvqAppLaunchService::TNvqAppLaunchService(TAppLaunchLog& ALog, TScheduledTasks& ATasks,
                                           std::chrono::milliseconds AInterval)
    : FLog(ALog), FTasks(ATasks), tmrLaunch(AInterval, [this] { tmrLaunchTimer(); }) {}

void TNvqAppLaunchService::AddToLog(const std::string& ALog) { FLog.AddToLog(ALog); }

void TNvqAppLaunchService::SetState(TServiceState AState, const std::string& ANotification) {
  {
    std::lock_guard lock(FMutex);
    FState = AState;
  }
  NotifyServiceManager(ANotification);
}

TServiceState TNvqAppLaunchService::State() const {
  std::lock_guard lock(FMutex);
  return FState;
}

void TNvqAppLaunchService::ServiceStart() {
  AddToLog("Starting service...");
  SetState(ssRunning, "READY=1\nSTATUS=Çalışıyor");
  tmrLaunch.SetEnabled(true);
}

void TNvqAppLaunchService::ServiceExecute() {
  AddToLog("Service Execute");
  tmrLaunch.SetEnabled(true);
  while (true) {
    std::unique_lock lock(FMutex);
    // The condition looks at the queue itself, so a request posted before this wait began is not
    // missed.
    FControlPosted.wait(lock, [this] { return !FControls.empty(); });
    const TServiceControl control = FControls.front();
    FControls.pop_front();
    // Must be released before the request is handled: SetState locks the same mutex, which is not
    // recursive.
    lock.unlock();
    // Requests queued behind a stop stay unserved.
    if (control == scStop) {
      ServiceStop();
      break;
    }
    if (control == scPause) SetState(ssPaused, "STATUS=Duraklatıldı");
    if (control == scContinue) SetState(ssRunning, "STATUS=Çalışıyor");
  }
  // A pass in progress may switch the timer on again after this; Terminate still ends the loop,
  // because Run tests FTerminated before the timer's state.
  tmrLaunch.SetEnabled(false);
  // The program ends with its service, once a pass in progress has finished.
  tmrLaunch.Terminate();
}

void TNvqAppLaunchService::ServiceStop() {
  tmrLaunch.SetEnabled(false);
  SetState(ssStopped, "STOPPING=1\nSTATUS=Durduruluyor");
}

void TNvqAppLaunchService::PostControl(TServiceControl AControl) {
  std::lock_guard lock(FMutex);
  FControls.push_back(AControl);
  FControlPosted.notify_all();
}

void TNvqAppLaunchService::RunMessageLoop() { tmrLaunch.Run(); }

void TNvqAppLaunchService::tmrLaunchTimer() {
  // Switching on again at the end starts a full interval: with 30 seconds, a pass running from 0
  // to 20 is followed by one at 50.
  tmrLaunch.SetEnabled(false);
  FLog.LimitSize();
  FLog.BeginPass();
  try {
    AddToLog("Uygulama çalıştırma işlemi başlıyor...");
    TTaskList tasks;
    FTasks.ReadTaskList(tasks);
    // An exception leaving this loop skips the tasks after it in this pass.
    for (const auto& task : tasks)
      if (FTasks.IsTaskDue(*task)) FTasks.LaunchTask(*task);
    FTasks.ClearTaskList(tasks);
    AddToLog("Uygulama çalıştırma işlemi bitti.");
  } catch (const std::exception& e) {
    AddToLog("Uygulama çalıştırma işlemi sırasında bilinmeyen bir hata oluştu.");
    AddToLog(e.what());
  }
  FLog.EndPass();
  tmrLaunch.SetEnabled(true);
}

}  // namespace nvq
