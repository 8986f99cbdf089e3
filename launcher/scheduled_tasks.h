// TScheduledTasks: what one pass of the launcher does with its task list: read it from the
// store, decide which tasks are due, start them and record their run, and free the list.
// Every step writes its own entries to the launcher's log and catches its own errors.
#pragma once

#include <string>
#include <vector>

#include "launcher/app_launch_log.h"
#include "launcher/task.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/regional_settings.h"

namespace nvq {

// The environment a started program gets: AEnvironment ("NAME=value" entries) without
// the variables the service manager sets for the service's own process (NOTIFY_SOCKET,
// WATCHDOG_USEC, WATCHDOG_PID, LISTEN_FDS, LISTEN_PID, LISTEN_FDNAMES, FDSTORE,
// JOURNAL_STREAM, INVOCATION_ID, SYSTEMD_EXEC_PID, MAINPID, MANAGERPID,
// MEMORY_PRESSURE_WATCH, MEMORY_PRESSURE_WRITE).
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& AEnvironment);

// Starts the command line CommandLine(AExecutable, AParams), split by the Windows rules,
// without a shell, in a session of its own with its standard streams on /dev/null and
// ProgramEnvironment of this process's environment. True when the process was created;
// with AWaitFor true only after it has ended; else the reason it was not. An AExecutable
// that is empty or blank starts nothing: the parameters never name the program.
TProgramStart StartProgram(const std::string& AExecutable, const std::string& AParams, bool AWaitFor);

class TScheduledTasks {
 public:
  // The log, clock and regional settings must outlive this object. ARegistryFolder is
  // the root of the store.
  TScheduledTasks(TAppLaunchLog& ALog, const Clock& AClock, const TRegionalSettings& ARegionalSettings,
                  std::string ARegistryFolder);

  // Appends one record for every readable key under kTaskListKey (created when missing),
  // in the store's order. A key that cannot be read is logged and skipped; any other
  // error is logged and leaves the records read so far. Never throws.
  void ReadTaskList(TTaskList& AList);
  // True when the clock is strictly later than NextRunTime(ATask). An error is logged
  // and gives false. Never throws.
  bool IsTaskDue(const TApplicationLaunch& ATask);
  // Starts the task and, when it started, stores the clock's time (after the program
  // ended when WaitFor) as its LastRunTime, re-creating its key if it was removed.
  // True on success; failures are logged, a failed start with its reason, and give
  // false. Never throws.
  bool LaunchTask(const TApplicationLaunch& ATask);
  // Frees the records and empties the list.
  void ClearTaskList(TTaskList& AList);

 private:
  std::string FormatTime(const DateTime& AValue) const;

  TAppLaunchLog& FLog;
  const Clock& FClock;
  const TRegionalSettings& FRegionalSettings;
  std::string FRegistryFolder;
};

}  // namespace nvq
