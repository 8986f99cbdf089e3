// Task values and schedule arithmetic, shared by the daemon's passes and the
// administration commands so both read a task the same way.
#include "launcher/task.h"

#include <bit>
#include <stdexcept>

namespace nvq {
namespace {

// Guards the result of the date arithmetic in NextRunTime: a Period that carries the date out of
// range throws, and IsTaskDue turns that into a log entry and "not due".
DateTime CheckedDate(const DateTime& AValue) {
  if (AValue.Year() < 100 || AValue.Year() > 9999)
    throw std::invalid_argument("Geçersiz tarih: " + AValue.ToIso() + " (yıl 100 ile 9999 arasında olmalı)");
  return AValue;
}

}  // namespace

std::array<uint8_t, 8> OleDateBytes(double AOleDate) {
  const auto bits = std::bit_cast<uint64_t>(AOleDate);
  std::array<uint8_t, 8> bytes{};
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return bytes;
}

double OleDateFromBytes(const std::array<uint8_t, 8>& ABytes) {
  uint64_t bits = 0;
  // Each byte is widened before the shift; as a promoted int it could not be shifted by 32 or
  // more.
  for (int i = 0; i < 8; ++i) bits |= uint64_t{ABytes[i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

TApplicationLaunch ReadTask(const std::vector<TRegValue>& AValues, const std::string& AName) {
  const auto readDate = [&](const char* AValueName) {
    std::array<uint8_t, 8> bytes{};
    ReadBinaryValue(AValues, AValueName, bytes.data(), bytes.size());
    return OleDateFromBytes(bytes);
  };
  TApplicationLaunch task;
  task.Executable = ReadStringValue(AValues, "Executable");
  task.Params = ReadStringValue(AValues, "Params");
  task.LastRunTime = readDate("LastRunTime");
  task.Period = ReadIntegerValue(AValues, "Period");
  task.ScheduledTime = readDate("ScheduledTime");
  // Only the low byte counts, so 0x101 reads as 1. A number that matches no schedule type is kept,
  // not rejected.
  task.ScheduleType = static_cast<TScheduleType>(ReadIntegerValue(AValues, "ScheduleType") & 0xFF);
  task.ApplicationTitle = ReadStringValue(AValues, "ApplicationTitle");
  task.WaitFor = ReadIntegerValue(AValues, "WaitFor") != 0;
  // The key's name is not among the stored values; LaunchTask needs it to find the key again when
  // it writes LastRunTime.
  task.RegPath = AName;
  return task;
}

// AName does not select a key here: the values come from ARegistry as it stands, and the name only
// fills RegPath.
TApplicationLaunch ReadTask(const TRegistry& ARegistry, const std::string& AName) {
  return ReadTask(ARegistry.GetValues(), AName);
}

// Names and kinds must match what ReadTask reads. RegPath is left out because it is the key's own
// name.
std::vector<TRegValue> TaskValues(const TApplicationLaunch& ATask) {
  const auto text = [](const char* AName, const std::string& AText) {
    return TRegValue{AName, rdString, AText, 0, {}};
  };
  const auto number = [](const char* AName, int32_t ANumber) {
    return TRegValue{AName, rdInteger, "", static_cast<uint32_t>(ANumber), {}};
  };
  const auto date = [](const char* AName, double AOleDate) {
    const std::array<uint8_t, 8> bytes = OleDateBytes(AOleDate);
    return TRegValue{AName, rdBinary, "", 0, std::vector<uint8_t>(bytes.begin(), bytes.end())};
  };
  return {text("Executable", ATask.Executable),
          text("Params", ATask.Params),
          date("LastRunTime", ATask.LastRunTime),
          number("Period", ATask.Period),
          date("ScheduledTime", ATask.ScheduledTime),
          number("ScheduleType", ATask.ScheduleType),
          text("ApplicationTitle", ATask.ApplicationTitle),
          number("WaitFor", ATask.WaitFor ? 1 : 0)};
}

DateTime NextRunTime(const TApplicationLaunch& ATask) {
  const DateTime lastRun = DateTime::FromOleDate(ATask.LastRunTime);
  switch (ATask.ScheduleType) {
    case stDay: {
      const DateTime at = DateTime::FromOleDate(ATask.ScheduledTime);
      // Date from the last run, hour and minute from ScheduledTime: last run 3 March 14:20,
      // scheduled 09:30, Period 1 gives 4 March 09:30, so a late run does not shift later ones.
      return CheckedDate(DateTime::FromParts(lastRun.Year(), lastRun.Month(), lastRun.Day(), at.Hour(),
                                             at.Minute())
                             .AddDays(ATask.Period));
    }
    case stMinute:
      // Counted from the start of the minute of the last run: from the run itself, passes
      // that come a little more than 30 s apart would slip past a calendar minute now and then.
      return CheckedDate(DateTime::FromParts(lastRun.Year(), lastRun.Month(), lastRun.Day(), lastRun.Hour(),
                                             lastRun.Minute())
                             .AddMinutes(ATask.Period));
  }
  return lastRun;
}

// Joins without adding quotes; since StartProgram splits the result again, a path with spaces must
// already carry its own.
std::string CommandLine(const std::string& AExecutable, const std::string& AParams) {
  return AExecutable + " " + AParams;
}

}  // namespace nvq
