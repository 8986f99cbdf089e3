// The file is written beside its final name and renamed over it, so a reader never sees
// half a log and a failed write leaves the previous one.
#include "dispatcher/run_log.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/paths.h"

namespace nvq {

std::string RunLogPath(const std::string& AFolder) { return JoinPath(AFolder, "Postilla.log"); }

void TRunLog::WriteTo(const std::string& AFolder) const noexcept {
  if (FEntries.empty()) return;
  try {
    if (!EnsureFolder(AFolder)) return;
    std::string text;
    for (const std::string& entry : FEntries) text += entry + "\r\n";
    text = ToRunLogCharset(text);

    const std::string finalPath = RunLogPath(AFolder);
    const std::string partPath = finalPath + ".part";
    const int fd = open(partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(fd, text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    const bool complete = written == text.size() && close(fd) == 0;
    if (!complete || std::rename(partPath.c_str(), finalPath.c_str()) != 0) unlink(partPath.c_str());
  } catch (...) {
    // Out of memory while building the text: the log is lost, the run still ends normally.
  }
}

}  // namespace nvq
