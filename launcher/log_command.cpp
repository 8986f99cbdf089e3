// The log is read without following a link and only when it is a plain file, as the
// service writes it: a FIFO put in its place must not hang the command.
#include "launcher/log_command.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/app_launch_log.h"
#include "platform/text.h"

namespace nvq {
namespace {

// The log's bytes; false with the reason in AError when it cannot be read.
bool ReadLogFile(const std::string& AFileName, std::string& ABytes, std::string& AError) {
  // O_NONBLOCK lets the open of a FIFO return without a writer, so that the type check below can
  // refuse it. O_NOFOLLOW concerns only the last part of the path; links among its folders are
  // still followed.
  const int fd = open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    AError = errno == ENOENT ? "Günlük dosyası yok: '" + AFileName +
                                   "' (hizmet buraya henüz bir şey yazmamış; günlük klasörünü NVQ_LOG_DIR belirler)"
                             : "Günlük dosyası açılamadı: '" + AFileName + "': " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor, not the name, so the file checked is the file read even if the
  // name is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    AError = "Günlük dosyası düzenli bir dosya değil: '" + AFileName + "'";
    return false;
  }
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    // A signal that arrives before any data was read is no error; the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The text is built before close, which may change errno.
      AError = "Günlük dosyası okunamadı: '" + AFileName + "': " + std::strerror(errno);
      close(fd);
      return false;
    }
    ABytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

std::string LogCommandUsage() {
  return "  runvale log [--tail N]\n"
         "      AppLaunch.log günlüğünü UTF-8 olarak yazar; --tail N yalnızca son N girişi.\n";
}

int RunLogCommand(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr) {
  // 0 means the whole log; no option can give it, as counts below 1 are refused.
  size_t last = 0;
  // When --tail is given more than once, the last one counts, but each must be valid.
  for (size_t i = 0; i < AArguments.size(); ++i) {
    std::string option = AArguments[i], value;
    if (option.rfind("--tail=", 0) == 0) {
      value = option.substr(7);
    } else if (option == "--tail" && i + 1 < AArguments.size()) {
      // Steps over the number as well; a "--tail" with no word after it goes to the usage error.
      value = AArguments[++i];
    } else {
      AErr << (option == "--tail" ? "--tail bir sayı bekliyor" : "Bilinmeyen seçenek: " + option)
           << "\n\nKullanım:\n" << LogCommandUsage();
      return 2;
    }
    long long count = 0;
    if (!ParseInt64(value, count) || count < 1) {
      AErr << "--tail 1 ya da daha büyük bir tam sayı bekliyor: '" << value << "'\n\nKullanım:\n" << LogCommandUsage();
      return 2;
    }
    last = static_cast<size_t>(count);
  }
  const std::string fileName = TAppLaunchLog::DefaultFileName();
  std::string bytes, error;
  // The file is read completely before anything is printed, so a read error leaves AOut empty.
  if (!ReadLogFile(fileName, bytes, error)) {
    AErr << error << "\n";
    return 1;
  }
  AOut << AppLaunchLogText(bytes, last);
  // Buffered output may fail only when flushed, for instance on a full disk; flushing first lets
  // the exit status show it.
  AOut.flush();
  return AOut ? 0 : 1;
}

}  // namespace nvq
