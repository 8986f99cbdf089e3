// Every task is written as one whole key, so a task another pass reads is never half made.
#include "launcher/task_admin.h"

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "launcher/reg_import.h"
#include "launcher/task.h"
#include "platform/formats.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace nvq {
namespace {

// Wrong usage: reported with the usage text and exit status 2.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string TaskKey(const std::string& AName) {
  if (AName.empty() || AName.find('\\') != std::string::npos)
    throw EUsage("Geçersiz görev adı: '" + AName + "' (boş olamaz, '\\' içeremez)");
  return std::string(kTaskListKey) + "\\" + AName;
}

std::string ShowDate(double AOleDate) {
  try {
    return FormatPattern(DateTime::FromOleDate(AOleDate), "%Y-%m-%d %H:%M:%S");
  } catch (const std::exception&) {
    return "geçersiz tarih";
  }
}

std::string ShowSchedule(const TApplicationLaunch& ATask) {
  const std::string period = std::to_string(ATask.Period);
  switch (ATask.ScheduleType) {
    case stMinute: return "her " + period + " dakikada bir";
    case stDay: {
      std::string at = "geçersiz saat";
      try {
        at = FormatPattern(DateTime::FromOleDate(ATask.ScheduledTime), "%H:%M");
      } catch (const std::exception&) {
      }
      return "her " + period + " günde bir, saat " + at;
    }
  }
  return "tür " + std::to_string(ATask.ScheduleType) + " (her geçişte)";
}

int ListTasks(std::ostream& AOut) {
  TRegistry registry;
  if (!registry.OpenKey(kTaskListKey, false)) {
    AOut << "Görev yok.\n";
    return 0;
  }
  const std::vector<std::string> names = registry.GetKeyNames();
  if (names.empty()) AOut << "Görev yok.\n";
  for (const std::string& name : names) {
    AOut << "[" << name << "]\n";
    try {
      if (!registry.OpenKey(std::string(kTaskListKey) + "\\" + name, false))
        throw ERegistryException("anahtar bulunamadı");
      const TApplicationLaunch task = ReadTask(registry, name);
      std::string next;
      try {
        next = FormatPattern(NextRunTime(task), "%Y-%m-%d %H:%M:%S") + " sonrasındaki ilk geçişte";
      } catch (const std::exception& e) {
        next = e.what();
      }
      AOut << "  Başlık:          " << task.ApplicationTitle << "\n"
           << "  Komut satırı:    " << CommandLine(task.Executable, task.Params) << "\n"
           << "  Zamanlama:       " << ShowSchedule(task) << "\n"
           << "  Son çalışma:     " << ShowDate(task.LastRunTime) << "\n"
           << "  Sonraki çalışma: " << next << "\n"
           << "  Bitişi beklenir: " << (task.WaitFor ? "evet" : "hayır") << "\n";
    } catch (const std::exception& e) {
      AOut << "  Okunamadı, çalıştırılmaz: " << e.what() << "\n";
    }
  }
  return 0;
}

int32_t ParsePeriod(const std::string& AOption, const std::string& AText) {
  long long value = 0;
  if (!ParseInt64(AText, value) || value < 0 || value > INT32_MAX)
    throw EUsage(AOption + " 0 ile " + std::to_string(INT32_MAX) + " arasında bir tam sayı bekliyor: '" + AText + "'");
  return static_cast<int32_t>(value);
}

double ParseTimeOfDay(const std::string& AText) {
  const std::optional<DateTime> parsed = DateTime::ParseIso("1899-12-30 " + AText);
  if (!parsed || AText.size() != 5) throw EUsage("--at SS:DD biçiminde bir saat bekliyor: '" + AText + "'");
  return parsed->ToOleDate();
}

int AddTask(const std::vector<std::string>& AArguments, std::ostream& AOut) {
  if (AArguments.size() < 2 || AArguments[1].rfind("--", 0) == 0) throw EUsage("Görev adı eksik");
  TApplicationLaunch task;
  task.RegPath = AArguments[1];
  task.ApplicationTitle = task.RegPath;
  std::optional<int32_t> minutes, days;
  std::optional<double> at;
  for (size_t i = 2; i < AArguments.size(); ++i) {
    std::string option = AArguments[i];
    std::optional<std::string> inlineValue;
    if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    const auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 == AArguments.size()) throw EUsage(option + " bir değer bekliyor");
      return AArguments[++i];
    };
    if (option == "--exe") {
      task.Executable = value();
      // The command line is split by the Windows rules: a path with blanks needs quotes.
      if (task.Executable.find_first_of(" \t") != std::string::npos && task.Executable.front() != '"')
        task.Executable = "\"" + task.Executable + "\"";
    } else if (option == "--params") {
      task.Params = value();
    } else if (option == "--title") {
      task.ApplicationTitle = value();
    } else if (option == "--every-minutes") {
      minutes = ParsePeriod(option, value());
    } else if (option == "--every-days") {
      days = ParsePeriod(option, value());
    } else if (option == "--at") {
      at = ParseTimeOfDay(value());
    } else if (option == "--wait" && !inlineValue) {
      task.WaitFor = true;
    } else if (option == "--last-run") {
      const std::string text = value();
      const std::optional<DateTime> lastRun = DateTime::ParseIso(text);
      if (!lastRun) throw EUsage("--last-run \"YYYY-AA-GG SS:DD[:ss]\" biçiminde bir zaman bekliyor: '" + text + "'");
      task.LastRunTime = lastRun->ToOleDate();
    } else {
      throw EUsage("Bilinmeyen seçenek: " + AArguments[i]);
    }
  }
  if (task.Executable.empty()) throw EUsage("--exe eksik");
  if (minutes.has_value() == days.has_value()) throw EUsage("--every-minutes ya da --every-days verilmeli (yalnızca biri)");
  if (days && !at) throw EUsage("--every-days ile --at SS:DD verilmeli");
  if (minutes && at) throw EUsage("--at yalnızca --every-days ile kullanılır");
  task.ScheduleType = minutes ? stMinute : stDay;
  task.Period = minutes ? *minutes : *days;
  task.ScheduledTime = at.value_or(0);

  const std::string key = TaskKey(task.RegPath);
  TRegistry registry;
  if (registry.KeyExists(key)) throw std::runtime_error("'" + task.RegPath + "' adlı görev zaten var");
  registry.WriteKey(key, TaskValues(task));
  AOut << "'" << task.RegPath << "' görevi eklendi.\n";
  return 0;
}

int RemoveTask(const std::vector<std::string>& AArguments, std::ostream& AOut) {
  if (AArguments.size() != 2) throw EUsage("Kullanım: runvale task remove AD");
  TRegistry registry;
  if (!registry.DeleteKey(TaskKey(AArguments[1])))
    throw std::runtime_error("'" + AArguments[1] + "' adlı görev yok");
  AOut << "'" << AArguments[1] << "' görevi silindi.\n";
  return 0;
}

int ImportTasks(const std::vector<std::string>& AArguments, std::ostream& AOut) {
  if (AArguments.size() != 2) throw EUsage("Kullanım: runvale task import DOSYA.reg");
  std::ifstream in(AArguments[1], std::ios::binary);
  if (!in) throw std::runtime_error("Dosya açılamadı: '" + AArguments[1] + "'");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::vector<TImportedKey> keys = ParseTaskExport(bytes.str());
  TRegistry registry;
  bool windowsPaths = false;
  for (const TImportedKey& key : keys) {
    registry.WriteKey(TaskKey(key.Name), key.Values);
    registry.OpenKey(TaskKey(key.Name), false);
    windowsPaths = windowsPaths || registry.ReadString("Executable").find('\\') != std::string::npos;
    AOut << "'" << key.Name << "' görevi aktarıldı.\n";
  }
  AOut << keys.size() << " görev aktarıldı.\n";
  if (windowsPaths)
    AOut << "Not: Executable değerleri olduğu gibi aktarıldı; Windows yollarını bu makinedeki program "
            "yollarıyla değiştirin (runvale task remove ve runvale task add ile).\n";
  return 0;
}

}  // namespace

std::string TaskCommandUsage() {
  return "  runvale task list\n"
         "      Görevleri, zamanlamalarını ve son çalışma zamanlarını gösterir.\n"
         "  runvale task add AD --exe PROGRAM [--params METİN] [--title BAŞLIK]\n"
         "                  (--every-minutes N | --every-days N --at SS:DD)\n"
         "                  [--wait] [--last-run \"YYYY-AA-GG SS:DD[:ss]\"]\n"
         "      Görev ekler. --last-run verilmezse görev bir sonraki geçişte çalışır.\n"
         "  runvale task remove AD\n"
         "      Görevi siler.\n"
         "  runvale task import DOSYA.reg\n"
         "      Windows'ta dışa aktarılmış HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\n"
         "      anahtarının görevlerini aktarır (aynı adlı görevlerin değerleri değişir).\n";
}

int RunTaskCommand(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr) {
  try {
    const std::string command = AArguments.empty() ? "" : AArguments[0];
    if (command == "list" && AArguments.size() == 1) return ListTasks(AOut);
    if (command == "add") return AddTask(AArguments, AOut);
    if (command == "remove") return RemoveTask(AArguments, AOut);
    if (command == "import") return ImportTasks(AArguments, AOut);
    throw EUsage(command.empty() ? "Görev komutu eksik" : "Bilinmeyen görev komutu: " + command);
  } catch (const EUsage& e) {
    AErr << e.what() << "\n\nKullanım:\n" << TaskCommandUsage();
    return 2;
  } catch (const std::exception& e) {
    AErr << e.what() << "\n";
    return 1;
  }
}

}  // namespace nvq
