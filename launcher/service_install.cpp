// systemctl is run as a program with fixed arguments, never through a shell.
#include "launcher/service_install.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <locale.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "launcher/launch_service.h"
#include "platform/installation_settings.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace nvq {
namespace {

const std::string kUnitName = std::string(kServiceName) + ".service";

// A unit-file value in double quotes, as systemd reads quoted words: C escapes for '\',
// '"' and other control characters, and "%%" for '%', since specifiers are expanded in
// ExecStart= (its program path too) and in Environment=. '$' stays as it is: systemd
// expands no variable in Environment= nor in the program path of ExecStart= (only in
// its arguments, which the unit has none of), so "$$" would reach the value literally.
std::string QuoteUnitValue(const std::string& AValue) {
  std::string out = "\"";
  for (const char c : AValue) {
    if (c == '\n' || c == '\r')
      throw std::invalid_argument("Birim dosyasına satır sonu içeren değer yazılamaz: '" + AValue + "'");
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// systemd refuses control characters in the program path of ExecStart=.
const std::string& ProgramPathForUnit(const std::string& APath) {
  for (const char c : APath)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw std::invalid_argument("Birim dosyasına denetim karakteri içeren program yolu yazılamaz: '" + APath + "'");
  return APath;
}

std::string RunningProgramPath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) throw std::runtime_error(std::string("Program dosyasının yolu okunamadı: ") + std::strerror(errno));
  return std::string(buffer, static_cast<size_t>(length));
}

void WriteFileAtomically(const std::string& APath, const std::string& AText) {
  const std::string temporary = APath + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0 && fchmod(fd, 0644) == 0 &&
                 write(fd, AText.data(), AText.size()) == static_cast<ssize_t>(AText.size()) && fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), APath.c_str()) != 0) {
    const int failure = written ? errno : error;
    unlink(temporary.c_str());
    throw std::runtime_error("Birim dosyası yazılamadı '" + APath + "': " + std::strerror(failure));
  }
}

// Runs systemctl; false (with the reason on AErr) when it fails.
bool Systemctl(const std::vector<std::string>& AArguments, std::ostream& AErr) {
  std::vector<std::string> command{"systemctl"};
  command.insert(command.end(), AArguments.begin(), AArguments.end());
  std::string shown = "systemctl";
  for (const std::string& argument : AArguments) shown += " " + argument;
  try {
    const int status = RunProgramAndWait(command);
    if (status == 0) return true;
    AErr << shown << " başarısız oldu (çıkış kodu " << status << ").\n";
  } catch (const std::exception& e) {
    AErr << shown << " çalıştırılamadı: " << e.what() << "\n";
  }
  return false;
}

// The unit carries the installing shell's locale; one the machine lacks, or none at all,
// would have scheduled runs write dates and amounts otherwise than the operator expects.
void WarnAboutLocale(std::ostream& AErr) {
  std::string named;
  for (const char* variable : kLocaleVariables)
    if (const char* value = std::getenv(variable); value && *value) named += std::string(" ") + variable + "=" + value;
  if (named.empty()) {
    AErr << "Uyarı: kuran kabukta LANG ya da LC_* ayarlı değil; hizmet ve başlattığı programlar sistemin "
            "öntanımlı yerel ayarıyla çalışır. Türkçe tarih ve tutarlar için örneğin: sudo LANG=tr_TR.UTF-8 "
            "runvale /INSTALL\n";
    return;
  }
  const locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (locale) {
    freelocale(locale);
    return;
  }
  AErr << "Uyarı: yerel ayar bu makinede kurulu değil:" << named
       << "; hizmet ve başlattığı programlar C yerel ayarıyla çalışır (tarih 12/16/26, tutar 500.00TL). "
          "Kurmak için: dpkg-reconfigure locales\n";
}

// The log folder Settings.xml beside AProgramPath names; "" when none.
std::string SettingsLogFolder(const std::string& AProgramPath) {
  const size_t slash = AProgramPath.rfind('/');
  return LogFolderInSettings(JoinPath(slash == std::string::npos ? "." : AProgramPath.substr(0, slash),
                                      "Settings.xml"));
}

}  // namespace

std::string UnitFolder() {
  const char* configured = std::getenv("NVQ_SYSTEMD_UNIT_DIR");
  return configured && *configured ? configured : "/etc/systemd/system";
}

bool SystemdRuns() {
  struct stat st {};
  return stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UnitFileText(const std::string& AProgramPath) {
  std::string text =
      "# Written by \"runvale INSTALL\", removed by \"runvale UNINSTALL\".\n"
      "[Unit]\n"
      "Description=" + std::string(kServiceDescription) + "\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart=" + QuoteUnitValue(ProgramPathForUnit(AProgramPath)) + "\n";
  // The installation's Settings.xml beside the program names the log folder for the service
  // and every program it starts; the installing shell's NVQ_LOG_DIR would override it there.
  std::vector<const char*> carried{"NVQ_REGISTRY_DIR"};
  if (SettingsLogFolder(AProgramPath).empty()) carried.push_back("NVQ_LOG_DIR");
  carried.insert(carried.end(), std::begin(kLocaleVariables), std::end(kLocaleVariables));
  for (const char* variable : carried) {
    const char* value = std::getenv(variable);
    if (value && *value) text += "Environment=" + QuoteUnitValue(std::string(variable) + "=" + value) + "\n";
  }
  // Programs the launcher started keep running when the service stops.
  text +=
      "KillMode=process\n"
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  return text;
}

int InstallService(bool ASilent, std::ostream& AOut, std::ostream& AErr) {
  const std::string unitPath = JoinPath(UnitFolder(), kUnitName);
  try {
    if (!EnsureFolder(UnitFolder()))
      throw std::runtime_error("Birim klasörü oluşturulamadı: '" + UnitFolder() + "'");
    WriteFileAtomically(unitPath, UnitFileText(RunningProgramPath()));
  } catch (const std::exception& e) {
    AErr << kServiceName << " hizmeti kurulamadı: " << e.what() << "\n";
    return 1;
  }
  WarnAboutLocale(AErr);
  const std::string settingsFolder = SettingsLogFolder(RunningProgramPath());
  if (const char* shell = std::getenv("NVQ_LOG_DIR"); shell && *shell && !settingsFolder.empty() &&
                                                       settingsFolder != shell)
    AErr << "Uyarı: kuran kabuktaki NVQ_LOG_DIR (" << shell << ") birime yazılmadı; hizmet ve başlattığı "
            "programlar Settings.xml'deki günlük klasörünü kullanır: " << settingsFolder << "\n";
  if (!SystemdRuns()) {
    AErr << "Uyarı: systemd çalışmıyor (/run/systemd/system yok). Birim dosyası " << unitPath
         << " yazıldı, ancak systemd yeniden yüklenemedi ve hizmet etkinleştirilemedi.\n";
  } else if (!Systemctl({"daemon-reload"}, AErr) || !Systemctl({"enable", kUnitName}, AErr)) {
    AErr << kServiceName << " hizmetinin birim dosyası " << unitPath
         << " yazıldı, ancak hizmet etkinleştirilemedi.\n";
    return 1;
  }
  if (!ASilent) {
    AOut << kServiceName << " hizmeti kuruldu: " << unitPath << "\n";
    if (SystemdRuns())
      AOut << "Hizmet açılışta başlayacak. Şimdi başlatmak için: systemctl start " << kServiceName << "\n";
  }
  return 0;
}

int UninstallService(bool ASilent, std::ostream& AOut, std::ostream& AErr) {
  const std::string unitPath = JoinPath(UnitFolder(), kUnitName);
  struct stat st {};
  if (lstat(unitPath.c_str(), &st) != 0) {
    AErr << kServiceName << " hizmeti kurulu değil: " << unitPath << " yok.\n";
    return 1;
  }
  const bool systemd = SystemdRuns();
  bool ok = !systemd || Systemctl({"disable", kUnitName}, AErr);
  if (unlink(unitPath.c_str()) != 0) {
    AErr << kServiceName << " hizmeti kaldırılamadı: '" << unitPath << "': " << std::strerror(errno) << "\n";
    return 1;
  }
  if (systemd) ok = Systemctl({"daemon-reload"}, AErr) && ok;
  if (!systemd)
    AErr << "Uyarı: systemd çalışmıyor (/run/systemd/system yok). Birim dosyası silindi, ancak systemd "
            "yeniden yüklenemedi.\n";
  if (!ok) return 1;
  if (!ASilent) {
    AOut << kServiceName << " hizmeti kaldırıldı: " << unitPath << "\n";
    if (systemd) AOut << "Çalışıyorsa durdurmak için: systemctl stop " << kServiceName << "\n";
  }
  return 0;
}

}  // namespace nvq
