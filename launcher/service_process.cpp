// The control signals are blocked in every thread and taken by one thread with sigwait,
// so a signal never interrupts a pass (or its wait for a program) in the middle.
#include "launcher/service_process.h"

#include <csignal>
#include <pthread.h>
#include <thread>

#include "launcher/launch_service.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace nvq {

int RunServiceProcess() {
  sigset_t controls;
  sigemptyset(&controls);
  for (const int sig : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&controls, sig);
  pthread_sigmask(SIG_BLOCK, &controls, nullptr);

  const SystemClock clock;
  const TRegionalSettings regionalSettings = TRegionalSettings::FromProcessLocale();
  TAppLaunchLog log(TAppLaunchLog::DefaultFileName(), clock, regionalSettings.TimeSeparator);
  TScheduledTasks tasks(log, clock, regionalSettings, RegistryFolder());
  TNvqAppLaunchService service(log, tasks);

  std::thread signalThread([&] {
    while (true) {
      int sig = 0;
      if (sigwait(&controls, &sig) != 0) continue;
      if (sig == SIGUSR1) service.PostControl(scPause);
      if (sig == SIGUSR2) service.PostControl(scContinue);
      if (sig == SIGTERM || sig == SIGINT) {
        service.PostControl(scStop);
        return;
      }
    }
  });
  std::thread serviceThread([&] {
    service.ServiceStart();
    service.ServiceExecute();
  });
  service.RunMessageLoop();
  serviceThread.join();
  signalThread.join();
  return 0;
}

}  // namespace nvq
