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
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace nvq {
namespace {

// Wrong usage: reported with the usage text and exit status 2.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An empty name would leave the path without a task, and a backslash would reach into a deeper
// key, so both are refused before the store is touched. The add and remove commands build their
// key here, which turns a bad name into a usage error with exit status 2.
std::string TaskKey(const std::string& AName) {
  if (AName.empty() || AName.find('\\') != std::string::npos)
    throw EUsage("Geçersiz görev adı: '" + AName + "' (boş olamaz, '\\' içeremez)");
  return std::string(kTaskListKey) + "\\" + AName;
}

// ReadTask does not check dates, so FromOleDate may throw here. Catching that keeps the rest of
// the task's lines in the listing.
std::string ShowDate(double AOleDate) {
  try {
    return FormatPattern(DateTime::FromOleDate(AOleDate), "%Y-%m-%d %H:%M:%S");
  } catch (const std::exception&) {
    return "geçersiz tarih";
  }
}

// Each part that can fail is replaced by a text, so this never throws because of a bad stored
// time.
std::string ShowSchedule(const TApplicationLaunch& ATask) {
  const std::string period = std::to_string(ATask.Period);
  // There is no default branch because the type is a stored byte and may hold values other than
  // the two named ones. Those leave the switch and reach the last return, which shows the number.
  // Their next run time is LastRunTime itself, hence the words for "at every pass".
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
  // The names are taken as a list first, because the loop moves the same registry object on to
  // each task's own key.
  const std::vector<std::string> names = registry.GetKeyNames();
  if (names.empty()) AOut << "Görev yok.\n";
  for (const std::string& name : names) {
    AOut << "[" << name << "]\n";
    // One try block per task: a missing or mistyped value is reported under that task's name and
    // the loop goes on with the next. The exit status stays 0 in that case.
    try {
      if (!registry.OpenKey(std::string(kTaskListKey) + "\\" + name, false))
        throw ERegistryException("anahtar bulunamadı");
      const TApplicationLaunch task = ReadTask(registry, name);
      std::string next;
      // A task can be readable and still have no valid next run. The inner try puts the reason in
      // that one line and still shows the other values.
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

// The value is parsed as 64 bits and range checked before the cast, so 2147483648 is refused
// instead of wrapping to a negative period. Zero is accepted.
int32_t ParsePeriod(const std::string& AOption, const std::string& AText) {
  long long value = 0;
  if (!ParseInt64(AText, value) || value < 0 || value > INT32_MAX)
    throw EUsage(AOption + " 0 ile " + std::to_string(INT32_MAX) + " arasında bir tam sayı bekliyor: '" + AText + "'");
  return static_cast<int32_t>(value);
}

// The result is the bare fraction of a day, since the parsed time lies on OLE day 0: 9:30 gives
// 9.5 / 24, about 0.3958.
double ParseTimeOfDay(const std::string& AText) {
  const std::optional<DateTime> parsed = DateTime::ParseTimeOfDay(AText);
  if (!parsed) throw EUsage("--at SS:DD biçiminde bir saat bekliyor (ör. 9:30 ya da 09:30): '" + AText + "'");
  return parsed->ToOleDate();
}

// The LastRunTime that makes a new day task's first start the next time the clock reaches
// its time of day: today when that minute has not passed, else tomorrow. The due rule
// counts the period from the day of the last run, so that day lies a period before.
double FirstDayRunBase(const DateTime& ANow, double AScheduledTime, int32_t APeriod) {
  const DateTime at = DateTime::FromOleDate(AScheduledTime);
  // Starts from today at the scheduled minute. With --at 9:30, a period of 7 and now 16 December
  // 10:00, this is 16 December 9:30.
  DateTime first = DateTime::FromParts(ANow.Year(), ANow.Month(), ANow.Day(), at.Hour(), at.Minute());
  // The scheduled minute itself still counts as today: at 9:30:59 the first start is today, from
  // 9:31:00 on it is tomorrow.
  if (first.AddMinutes(1) <= ANow) first = first.AddDays(1);
  // Going back one period cancels the one NextRunTime adds. In the example the first start is 17
  // December 9:30, so 10 December is stored, and adding 7 days gives the 17th again.
  return first.AddDays(-static_cast<int64_t>(APeriod)).ToOleDate();
}

// Parses all options into a local task, checks how they combine, and only then opens the store, so
// wrong usage leaves nothing behind.
int AddTask(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr, const Clock& AClock) {
  // A word starting with "--" in the name's place means the name was left out; without this check
  // "add --exe x" would create a task called "--exe".
  if (AArguments.size() < 2 || AArguments[1].rfind("--", 0) == 0) throw EUsage("Görev adı eksik");
  TApplicationLaunch task;
  task.RegPath = AArguments[1];
  task.ApplicationTitle = task.RegPath;
  // Optionals keep "not given" apart from a given 0, which is a valid period and also midnight as
  // a time.
  std::optional<int32_t> minutes, days;
  std::optional<double> at;
  std::optional<DateTime> lastRun;
  // Keeps the path as typed, because ProgramProblem is asked about the file while task.Executable
  // may gain quotes.
  std::string program;
  for (size_t i = 2; i < AArguments.size(); ++i) {
    std::string option = AArguments[i];
    std::optional<std::string> inlineValue;
    // Accepts "--name=value" as well as "--name value". Only the first equals sign splits, so
    // "--params=a=b" gives the value "a=b".
    if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    // Taking the value from the next word also advances i, so the loop does not read that word as
    // an option. Each branch must therefore call this just once. The next word is taken as it is,
    // even when it starts with "--", which lets --params pass options on.
    const auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 == AArguments.size()) throw EUsage(option + " bir değer bekliyor");
      return AArguments[++i];
    };
    if (option == "--exe") {
      program = value();
      task.Executable = program;
      // The program part of a command line takes quotes as grouping only: a path holding
      // one would start another file, or none.
      if (task.Executable.find('"') != std::string::npos)
        throw EUsage("Program yolu çift tırnak (\") içeremez: '" + task.Executable + "'");
      // The command line is split by the Windows rules: a path with blanks needs quotes.
      if (task.Executable.find_first_of(" \t") != std::string::npos)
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
      lastRun = DateTime::ParseWritten(text);
      if (!lastRun)
        throw EUsage("--last-run \"GG.AA.YYYY SS:DD[:ss]\" ya da \"YYYY-AA-GG SS:DD[:ss]\" biçiminde bir zaman "
                     "bekliyor: '" + text + "'");
    } else {
      // No value has been taken on this path, so i still points at the option and the message
      // shows it as typed.
      throw EUsage("Bilinmeyen seçenek: " + AArguments[i]);
    }
  }
  if (task.Executable.empty()) throw EUsage("--exe eksik");
  // Equal flags mean that either both periods were given or neither was.
  if (minutes.has_value() == days.has_value()) throw EUsage("--every-minutes ya da --every-days verilmeli (yalnızca biri)");
  if (days && !at) throw EUsage("--every-days ile --at SS:DD verilmeli");
  if (minutes && at) throw EUsage("--at yalnızca --every-days ile kullanılır");
  task.ScheduleType = minutes ? stMinute : stDay;
  task.Period = minutes ? *minutes : *days;
  // A minute task has no time of day and stores 0 here.
  task.ScheduledTime = at.value_or(0);
  // Without --last-run a minute task runs at the next pass, a day task at its time.
  if (lastRun)
    task.LastRunTime = lastRun->ToOleDate();
  else if (days)
    task.LastRunTime = FirstDayRunBase(AClock.Now(), task.ScheduledTime, task.Period);

  // The name is checked here, after the options, so a wrong option is reported before a bad name.
  const std::string key = TaskKey(task.RegPath);
  TRegistry registry;
  // Adding never replaces a task: an existing one has to be removed first.
  if (registry.KeyExists(key)) throw std::runtime_error("'" + task.RegPath + "' adlı görev zaten var");
  registry.WriteKey(key, TaskValues(task));
  AOut << "'" << task.RegPath << "' görevi eklendi.\n";
  // The program may be installed after its task, so this is only a warning.
  if (const std::optional<std::string> problem = ProgramProblem(program))
    AErr << "Uyarı: program şu an çalıştırılamaz: " << *problem
         << ". Görev yine de eklendi; program yerine konana dek her geçişte denenir ve günlüğe yazılır.\n";
  return 0;
}

int RemoveTask(const std::vector<std::string>& AArguments, std::ostream& AOut) {
  if (AArguments.size() != 2) throw EUsage("Kullanım: runvale task remove AD");
  TRegistry registry;
  // A false result is reported as a missing task with exit status 1, unlike a malformed name,
  // which TaskKey turns into status 2.
  if (!registry.DeleteKey(TaskKey(AArguments[1])))
    throw std::runtime_error("'" + AArguments[1] + "' adlı görev yok");
  AOut << "'" << AArguments[1] << "' görevi silindi.\n";
  return 0;
}

// Works in two phases, planning and applying, and reports from the plan once the second has
// succeeded.
int ImportTasks(const std::vector<std::string>& AArguments, std::ostream& AOut) {
  if (AArguments.size() != 2) throw EUsage("Kullanım: runvale task import DOSYA.reg");
  // Binary mode hands the bytes of the export to ParseTaskExport unchanged.
  std::ifstream in(AArguments[1], std::ios::binary);
  if (!in) throw std::runtime_error("Dosya açılamadı: '" + AArguments[1] + "'");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The whole file is read and checked against the store before anything is written.
  std::vector<TTaskImport> plan;
  // Only parsing and planning are inside this try, because the added sentence that no task was
  // changed holds only while nothing has been written. Errors from applying the plan go to
  // RunTaskCommand with their own text.
  try {
    plan = PlanTaskImport(ParseTaskExport(bytes.str()), RegistryFolder());
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + "\nHiçbir görev değiştirilmedi.");
  }
  ApplyTaskImport(plan, RegistryFolder());
  size_t imported = 0, removed = 0;
  bool windowsPaths = false;
  for (const TTaskImport& task : plan) {
    // A task with an After was written. One with only a Before was deleted, and one with neither
    // was absent already, so it is neither counted nor reported.
    if (task.After) {
      ++imported;
      // One backslash in an Executable is enough; once the flag is set, later tasks are not looked
      // at.
      windowsPaths = windowsPaths || ReadStringValue(*task.After, "Executable").find('\\') != std::string::npos;
      AOut << "'" << task.Name << "' görevi aktarıldı.\n";
    } else if (task.Before) {
      ++removed;
      AOut << "'" << task.Name << "' görevi silindi.\n";
    }
  }
  AOut << imported << " görev aktarıldı.\n";
  if (removed) AOut << removed << " görev silindi.\n";
  if (windowsPaths)
    AOut << "Not: Executable değerleri olduğu gibi aktarıldı; Windows yollarını bu makinedeki program "
            "yollarıyla değiştirin (runvale task remove ve runvale task add ile).\n";
  return 0;
}

}  // namespace

// Has no heading of its own, because RunTaskCommand prints one above it. The option names and
// rules here repeat what AddTask accepts, so a change there needs one here too.
std::string TaskCommandUsage() {
  return "  runvale task list\n"
         "      Görevleri, zamanlamalarını ve son çalışma zamanlarını gösterir.\n"
         "  runvale task add AD --exe PROGRAM [--params METİN] [--title BAŞLIK]\n"
         "                  (--every-minutes N | --every-days N --at SS:DD)\n"
         "                  [--wait] [--last-run \"GG.AA.YYYY SS:DD[:ss]\"]\n"
         "      Görev ekler. Dakikalık görev her N. takvim dakikasında bir kez, günlük görev her\n"
         "      N günde bir --at saatinde (9:30 ya da 09:30) çalışır. --last-run verilmezse\n"
         "      dakikalık görev bir sonraki geçişte, günlük görev --at saatinde (o dakika geçmediyse\n"
         "      bugün, geçtiyse yarın) ilk kez çalışır; tarih \"YYYY-AA-GG SS:DD\" biçiminde de\n"
         "      yazılabilir. Program yolu çift tırnak içeremez; program yoksa ya da\n"
         "      çalıştırılabilir değilse uyarı verilir, görev yine eklenir.\n"
         "  runvale task remove AD\n"
         "      Görevi siler.\n"
         "  runvale task import DOSYA.reg\n"
         "      Windows'ta dışa aktarılmış HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\n"
         "      anahtarının görevlerini kayıt düzenleyicisi gibi aktarır: dosyadaki değerler yazılır,\n"
         "      diğerleri kalır; \"ad\"=- değeri, [-...] satırı görevi siler. Dosyanın tamamı\n"
         "      denetlenmeden hiçbir şey yazılmaz; bir hata olursa hiçbir görev değişmez.\n";
}

// The commands report failure by throwing; this is the one place that turns exceptions into
// messages and exit statuses.
int RunTaskCommand(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr,
                   const Clock& AClock) {
  try {
    const std::string command = AArguments.empty() ? "" : AArguments[0];
    // "list" with extra words does not match and falls through to the unknown command error.
    if (command == "list" && AArguments.size() == 1) return ListTasks(AOut);
    if (command == "add") return AddTask(AArguments, AOut, AErr, AClock);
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
