// The log texts here are the ones administrators know from the launcher's log; they are
// kept word for word.
#include "launcher/scheduled_tasks.h"

#include <exception>

#include "platform/formats.h"
#include "platform/process.h"
#include "platform/text.h"

namespace nvq {

bool StartProgram(const std::string& AExecutable, const std::string& AParams, bool AWaitFor) {
  return StartDetachedProgram(SplitCommandLine(CommandLine(AExecutable, AParams)), AWaitFor);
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

    for (const std::string& name : names) {
      try {
        registry.CloseKey();
        const std::string key = std::string(kTaskListKey) + "\\" + name;
        if (!registry.OpenKey(key, false))
          throw ERegistryException("Kayıt anahtarı bulunamadı: '" + key + "'");
        auto task = std::make_unique<TApplicationLaunch>(ReadTask(registry, name));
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
    if (!StartProgram(ATask.Executable, ATask.Params, ATask.WaitFor)) {
      FLog.AddToLog("Uygulama çalıştırılamadı!");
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
