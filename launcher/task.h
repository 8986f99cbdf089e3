// TApplicationLaunch: one scheduled task as the store holds it under
// SOFTWARE\NVQ\ScheduledTasks\<name>, with reading and writing of its values, the OLE
// date form of its times and the rule that gives its next run time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/registry.h"

namespace nvq {

inline constexpr const char* kTaskListKey = "SOFTWARE\\NVQ\\ScheduledTasks";

// Held in one byte: a stored ScheduleType counts by its lowest 8 bits (256 is stDay),
// and values other than these two are kept as they are.
enum TScheduleType : uint8_t { stDay = 0, stMinute = 1 };

struct TApplicationLaunch {
  std::string Executable;
  std::string Params;
  // OLE Automation dates as stored; turned into DateTime only where a schedule needs
  // them, so a value that is no date fails the due check of its task, not its reading.
  double LastRunTime = 0;
  int32_t Period = 0;
  double ScheduledTime = 0;  // only hour and minute count
  TScheduleType ScheduleType = stDay;
  std::string ApplicationTitle;
  bool WaitFor = false;
  std::string RegPath;  // the name of the task's key, not the full path
};

// Tasks of one pass, in the store's order; owned by the pass.
using TTaskList = std::vector<std::unique_ptr<TApplicationLaunch>>;

// The 8 little-endian bytes of an IEEE 754 double holding an OLE date, and back.
std::array<uint8_t, 8> OleDateBytes(double AOleDate);
double OleDateFromBytes(const std::array<uint8_t, 8>& ABytes);

// Reads the task from the key open in ARegistry, named AName. Values are read in the
// order Executable, Params, LastRunTime, Period, ScheduledTime, ScheduleType,
// ApplicationTitle, WaitFor; the first that is missing or mistyped throws the store's
// ERegistryException. Missing texts read as empty.
TApplicationLaunch ReadTask(const TRegistry& ARegistry, const std::string& AName);
// The same from a key's values as read or about to be written.
TApplicationLaunch ReadTask(const std::vector<TRegValue>& AValues, const std::string& AName);
// All values of the task, in the order above, for writing a whole key at once.
std::vector<TRegValue> TaskValues(const TApplicationLaunch& ATask);

// The moment after which the task is due: for stDay the date of LastRunTime at the hour
// and minute of ScheduledTime plus Period days; for stMinute the calendar minute of
// LastRunTime (its seconds dropped) plus Period minutes, so a task runs once in every
// Period-th calendar minute however the passes drift against the clock's minutes; for
// any other type LastRunTime itself. Throws std::invalid_argument when a stored time is
// no valid date or the result leaves the years 100 to 9999.
DateTime NextRunTime(const TApplicationLaunch& ATask);

// The command line of the task: Executable, one blank, Params.
std::string CommandLine(const std::string& AExecutable, const std::string& AParams);

}  // namespace nvq
