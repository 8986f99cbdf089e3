// The control signals are blocked in every thread and taken by one thread with sigwait,
// so a signal never interrupts a pass (or its wait for a program) in the middle.
#include "launcher/service_process.h"

#include <csignal>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <thread>

#include "launcher/launch_service.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace nvq {

int RunServiceProcess() {
  // Two daemons on one store would both start every due task.
  const std::string store = RegistryFolder();
  std::optional<TRegistryLock> lock;
  try {
    lock.emplace(store, kDaemonLockName);
  } catch (const std::exception& e) {
    std::cerr << "runvale: hizmet başlatılamadı: " << e.what() << "\n";
    return 1;
  }
  if (!lock->Held()) {
    std::cerr << "runvale: '" << store << "' görev deposunu başka bir runvale hizmeti";
    if (lock->Holder() > 0) std::cerr << " (süreç " << lock->Holder() << ")";
    std::cerr << " kullanıyor; bu ikinci hizmet başlatılmadı (kilit: " << lock->FileName() << ").\n";
    return 1;
  }

  sigset_t controls;
  sigemptyset(&controls);
  for (const int sig : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&controls, sig);
  pthread_sigmask(SIG_BLOCK, &controls, nullptr);

  const SystemClock clock;
  const TRegionalSettings regionalSettings = TRegionalSettings::FromProcessLocale();
  TAppLaunchLog log(TAppLaunchLog::DefaultFileName(), clock, regionalSettings.TimeSeparator);
  TScheduledTasks tasks(log, clock, regionalSettings, store);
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
