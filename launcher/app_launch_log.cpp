// Outside a pass each entry opens, appends and closes the file, so an administrator can
// move or delete the log at any time and the next entry starts a new one; a pass keeps
// the file open only while it is not waiting for a program.
#include "launcher/app_launch_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/paths.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

// Writes AValue as ADigits decimal digits, with leading zeros.
char* PutDigits(char* AAt, int AValue, int ADigits) {
  for (int i = ADigits - 1; i >= 0; --i) {
    AAt[i] = static_cast<char>('0' + AValue % 10);
    AValue /= 10;
  }
  return AAt + ADigits;
}

// "yyyy-mm-dd - hh:nn:ss:zzz" and a tab, whatever the time separator.
bool BeginsWithStamp(std::string_view ALine) {
  static constexpr std::string_view kShape = "9999-99-99 - 99:99:99:999\t";
  if (ALine.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const char c = ALine[i];
    const char shape = kShape[i];
    if (shape == '9' ? (c < '0' || c > '9') : shape == ':' ? (c >= '0' && c <= '9') : c != shape) return false;
  }
  return true;
}

int OpenForAppend(const std::string& AFileName) {
  return open(AFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
}

}  // namespace

TAppLaunchLog::TAppLaunchLog(std::string AFileName, const Clock& AClock, char ATimeSeparator)
    : FFileName(std::move(AFileName)), FClock(AClock), FTimeSeparator(ATimeSeparator) {}

TAppLaunchLog::~TAppLaunchLog() { EndPass(); }

std::string TAppLaunchLog::DefaultFileName() { return JoinPath(LogFolder(), "AppLaunch.log"); }

bool TAppLaunchLog::OpenFile() noexcept {
  if (FFd >= 0) return true;
  int fd = OpenForAppend(FFileName);
  if (fd < 0 && errno == ENOENT) {
    const size_t slash = FFileName.rfind('/');
    if (slash != std::string::npos && slash > 0) EnsureFolder(FFileName.substr(0, slash));
    fd = OpenForAppend(FFileName);
  }
  const int error = errno;
  struct stat st {};
  const bool plain = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  if (plain) {
    FFd = fd;
    FRefusalReported = false;
    return true;
  }
  if (fd >= 0) close(fd);
  // A link or a second name would let whoever made it choose the file root appends to.
  if (!FRefusalReported && (fd >= 0 || error == ELOOP)) {
    std::fprintf(stderr, "runvale: '%s' sembolik bağ ya da başka adı da olan bir dosya; günlüğe yazılmadı.\n",
                 FFileName.c_str());
    FRefusalReported = true;
  }
  return false;
}

void TAppLaunchLog::CloseFile() noexcept {
  if (FFd < 0) return;
  close(FFd);
  FFd = -1;
}

void TAppLaunchLog::WriteGathered() noexcept {
  if (FGathered.empty()) return;
  if (OpenFile()) {
    size_t done = 0;
    while (done < FGathered.size()) {
      const ssize_t n = write(FFd, FGathered.data() + done, FGathered.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  FGathered.clear();
}

void TAppLaunchLog::AddToLog(const std::string& ALog) noexcept {
  try {
    const DateTime now = FClock.Now();
    // "yyyy-mm-dd - hh:nn:ss:zzz\t", written by hand: a pass writes thousands of them.
    char stamp[32];
    char* at = PutDigits(stamp, now.Year(), 4);
    *at++ = '-';
    at = PutDigits(at, now.Month(), 2);
    *at++ = '-';
    at = PutDigits(at, now.Day(), 2);
    for (const char c : {' ', '-', ' '}) *at++ = c;
    at = PutDigits(at, now.Hour(), 2);
    *at++ = FTimeSeparator;
    at = PutDigits(at, now.Minute(), 2);
    *at++ = FTimeSeparator;
    at = PutDigits(at, now.Second(), 2);
    *at++ = FTimeSeparator;
    at = PutDigits(at, now.Millisecond(), 3);
    *at++ = '\t';

    std::lock_guard lock(FMutex);
    AppendUtf16Le(FGathered, std::string_view(stamp, static_cast<size_t>(at - stamp)));
    AppendUtf16Le(FGathered, ALog);
    AppendUtf16Le(FGathered, "\r\n");
    if (FInPass && std::this_thread::get_id() == FPassThread) {
      if (FGathered.size() >= kBlockSize) WriteGathered();
      return;
    }
    WriteGathered();
    if (!FInPass) CloseFile();
  } catch (...) {
    // Out of memory while formatting: the entry is lost, as any other failed write.
  }
}

void TAppLaunchLog::LimitSize() noexcept {
  std::lock_guard lock(FMutex);
  struct stat st {};
  if (lstat(FFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kSizeLimit) {
    CloseFile();
    unlink(FFileName.c_str());
  }
}

void TAppLaunchLog::BeginPass() noexcept {
  std::lock_guard lock(FMutex);
  FInPass = true;
  FPassThread = std::this_thread::get_id();
}

void TAppLaunchLog::Flush() noexcept {
  std::lock_guard lock(FMutex);
  WriteGathered();
  CloseFile();
}

void TAppLaunchLog::EndPass() noexcept {
  std::lock_guard lock(FMutex);
  WriteGathered();
  CloseFile();
  FInPass = false;
}

std::string AppLaunchLogText(std::string_view AFileBytes, size_t ALastEntries) {
  const std::string text = Utf16LeToUtf8(AFileBytes);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  size_t first = 0;
  if (ALastEntries > 0) {
    size_t entries = 0;
    for (size_t i = lines.size(); i-- > 0 && entries < ALastEntries;) {
      if (BeginsWithStamp(lines[i]) && ++entries == ALastEntries) first = i;
    }
  }
  std::string out;
  for (size_t i = first; i < lines.size(); ++i) {
    out += lines[i];
    out += '\n';
  }
  return out;
}

}  // namespace nvq
