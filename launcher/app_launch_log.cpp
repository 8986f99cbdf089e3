// Each entry opens, appends and closes the file, so an administrator can move or delete
// the log at any time and the next entry starts a new one.
#include "launcher/app_launch_log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

int OpenForAppend(const std::string& AFileName) {
  return open(AFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

TAppLaunchLog::TAppLaunchLog(std::string AFileName, const Clock& AClock, char ATimeSeparator)
    : FFileName(std::move(AFileName)), FClock(AClock), FTimeSeparator(ATimeSeparator) {}

std::string TAppLaunchLog::DefaultFileName() { return JoinPath(LogFolder(), "AppLaunch.log"); }

void TAppLaunchLog::AddToLog(const std::string& ALog) noexcept {
  try {
    const DateTime now = FClock.Now();
    const char t = FTimeSeparator;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d - %02d%c%02d%c%02d%c%03d\t", now.Year(),
                  now.Month(), now.Day(), now.Hour(), t, now.Minute(), t, now.Second(), t,
                  now.Millisecond());
    const std::string entry = Utf8ToUtf16Le(stamp + ALog + "\r\n");

    std::lock_guard lock(FMutex);
    int fd = OpenForAppend(FFileName);
    if (fd < 0 && errno == ENOENT) {
      const size_t slash = FFileName.rfind('/');
      if (slash != std::string::npos && slash > 0) EnsureFolder(FFileName.substr(0, slash));
      fd = OpenForAppend(FFileName);
    }
    if (fd < 0) return;
    size_t done = 0;
    while (done < entry.size()) {
      const ssize_t n = write(fd, entry.data() + done, entry.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  } catch (...) {
    // Out of memory while formatting: the entry is lost, as any other failed write.
  }
}

void TAppLaunchLog::LimitSize() noexcept {
  std::lock_guard lock(FMutex);
  struct stat st {};
  if (stat(FFileName.c_str(), &st) == 0 && st.st_size > kSizeLimit) unlink(FFileName.c_str());
}

}  // namespace nvq
