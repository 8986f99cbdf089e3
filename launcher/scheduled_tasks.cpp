// The log texts here are the ones administrators know from the launcher's log; they are
// kept word for word.
#include "launcher/scheduled_tasks.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>

#include "platform/formats.h"
#include "platform/text.h"

namespace nvq {

namespace {

// What the service manager hands the service about its own process: the notification
// socket and watchdog (a program holding them would report the service's state), the
// passed sockets and file store, the journal stream of its standard error, its
// invocation and process ids and the memory-pressure hook. None of it describes a
// program the launcher starts, which outlives the service's run (KillMode=process).
constexpr std::string_view kServiceManagerVariables[] = {
    "NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "LISTEN_FDS", "LISTEN_PID",
    "LISTEN_FDNAMES", "FDSTORE", "JOURNAL_STREAM", "INVOCATION_ID", "SYSTEMD_EXEC_PID",
    "MAINPID", "MANAGERPID", "MEMORY_PRESSURE_WATCH", "MEMORY_PRESSURE_WRITE",
};

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& AEnvironment) {
  std::vector<std::string> kept;
  for (const std::string& entry : AEnvironment) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (std::find(std::begin(kServiceManagerVariables), std::end(kServiceManagerVariables), name) ==
        std::end(kServiceManagerVariables))
      kept.push_back(entry);
  }
  return kept;
}

TProgramStart StartProgram(const std::string& AExecutable, const std::string& AParams, bool AWaitFor) {
  // Without a program the first word of the parameters would be taken from PATH.
  if (Trim(AExecutable).empty()) return {"Executable değeri boş; program PATH'te aranmaz."};
  return StartDetachedProgram(SplitCommandLine(CommandLine(AExecutable, AParams)), AWaitFor,
                              ProgramEnvironment(CurrentEnvironment()));
}

TScheduledTasks::TScheduledTasks(TAppLaunchLog& ALog, const Clock& AClock,
                                 const TRegionalSettings& ARegionalSettings, std::string ARegistryFolder)
    : FLog(ALog), FClock(AClock), FRegionalSettings(ARegionalSettings),
      FRegistryFolder(std::move(ARegistryFolder)) {}

std::string TScheduledTasks::FormatTime(const DateTime& AValue) const {
  return FormatShortDateLongTime(AValue, FRegionalSettings);
}

void TScheduledTasks::ReadTaskList(TTaskList& AList) {
  FLog.AddToLog("Uygulama listesi çıkarılıyor...");
  FLog.AddToLog("Kayıt dizini açılıyor...");
  try {
    TRegistry registry(FRegistryFolder);
    registry.OpenKey(kTaskListKey, true);
    const std::vector<std::string> names = registry.GetKeyNames();
    FLog.AddToLog(std::to_string(names.size()) + " tane uygulama bulundu.");
    std::string nameList;
    for (const std::string& name : names) nameList += name + "\r\n";
    FLog.AddToLog(Trim(nameList));

    // Every task is read from the list's folder, opened and checked once for the pass.
    for (const std::string& name : names) {
      try {
        auto task = std::make_unique<TApplicationLaunch>(ReadTask(registry.ReadSubKeyValues(name), name));
        const std::string title = task->ApplicationTitle;
        AList.push_back(std::move(task));
        FLog.AddToLog(title + " isimli uygulama listeye eklendi.");
      } catch (const std::exception& e) {
        FLog.AddToLog(name + " anahtarı okunurken hata oluştu.");
        FLog.AddToLog(e.what());
      }
    }
    registry.CloseKey();
    FLog.AddToLog("Uygulama listesi çıkarıldı");
    FLog.AddToLog(std::to_string(AList.size()) + " tane uygulama listeye eklendi");
  } catch (const std::exception& e) {
    FLog.AddToLog("Uygulama listesi çıkarılırken bilinmeyen bir hata oluştu.");
    FLog.AddToLog(e.what());
  }
}

bool TScheduledTasks::IsTaskDue(const TApplicationLaunch& ATask) {
  try {
    FLog.AddToLog(ATask.ApplicationTitle + " isimli çalıştırılmalı mı kontrol ediliyor.");
    FLog.AddToLog(ATask.ApplicationTitle + " uygulamasının son çalışma zamanı: " +
                  FormatTime(DateTime::FromOleDate(ATask.LastRunTime)));
    if (ATask.ScheduleType == stDay) FLog.AddToLog("Schedule tipi gün");
    if (ATask.ScheduleType == stMinute) FLog.AddToLog("Schedule tipi dakika");
    const DateTime next = NextRunTime(ATask);
    FLog.AddToLog("Bir sonraki çalışma zamanı: " + FormatTime(next));
    if (FClock.Now() > next) {
      FLog.AddToLog("Uygulama çalıştırılmalı");
      return true;
    }
    FLog.AddToLog("Uygulama çalıştırılmayacak.");
    return false;
  } catch (const std::exception& e) {
    FLog.AddToLog("Uygulamanın çalıştırılıp çalıştırılmaması gerektiği kontrol edilirken bilinmeyen bir hata oluştu.");
    FLog.AddToLog(e.what());
    return false;
  }
}

bool TScheduledTasks::LaunchTask(const TApplicationLaunch& ATask) {
  try {
    FLog.AddToLog(ATask.ApplicationTitle + " uygulaması çalıştırılıyor...");
    FLog.AddToLog(CommandLine(ATask.Executable, ATask.Params) + " komut satırı çalıştırılacak");
    // The entries so far reach the file before a program is waited for, however long.
    FLog.Flush();
    const TProgramStart start = StartProgram(ATask.Executable, ATask.Params, ATask.WaitFor);
    if (!start) {
      FLog.AddToLog("Uygulama çalıştırılamadı!");
      FLog.AddToLog("Neden: " + start.Failure);
      return false;
    }
    FLog.AddToLog("Uygulama başarıyla çalıştırıldı");
    FLog.AddToLog("Uygulamanın son çalıştırılma tarihi kaydediliyor...");
    TRegistry registry(FRegistryFolder);
    registry.OpenKey(std::string(kTaskListKey) + "\\" + ATask.RegPath, true);
    const std::array<uint8_t, 8> bytes = OleDateBytes(FClock.Now().ToOleDate());
    registry.WriteBinaryData("LastRunTime", bytes.data(), bytes.size());
    registry.CloseKey();
    FLog.AddToLog("Uygulamanın son çalıştırılma tarihi kaydedildi.");
    return true;
  } catch (const std::exception& e) {
    FLog.AddToLog("Uygulama çalıştırılırken bilinmeyen bir hata oluştu.");
    FLog.AddToLog(e.what());
    return false;
  }
}

void TScheduledTasks::ClearTaskList(TTaskList& AList) {
  FLog.AddToLog("Uygulama listesi temizleniyor...");
  AList.clear();
  FLog.AddToLog("Uygulama listesi temizlendi.");
}

}  // namespace nvq
