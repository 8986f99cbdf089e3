// TAppLaunchLog: the launcher's log "AppLaunch.log" in the log folder. Entries are
// UTF-16LE text without byte-order mark: "yyyy-mm-dd - hh:nn:ss:zzz", a tab, the text,
// CR LF, where ':' is the regional time separator.
#pragma once

#include <mutex>
#include <string>

#include "platform/clock.h"

namespace nvq {

class TAppLaunchLog {
 public:
  // Files larger than this are deleted at the start of a pass; one of exactly this size stays.
  static constexpr long long kSizeLimit = 1'048'576;

  // AFileName: the log file; ATimeSeparator: the regional time separator of the stamps.
  TAppLaunchLog(std::string AFileName, const Clock& AClock, char ATimeSeparator);
  // LogFolder()/AppLaunch.log.
  static std::string DefaultFileName();

  // Appends one entry, creating the file and its folders when missing. Never fails
  // towards its caller: an entry that cannot be written is lost. Entries from several
  // threads are written one after another, never interleaved or dropped for contention.
  void AddToLog(const std::string& ALog) noexcept;
  // Deletes the file when it is larger than kSizeLimit; every error is ignored.
  void LimitSize() noexcept;

  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  const Clock& FClock;
  char FTimeSeparator;
  std::mutex FMutex;
};

}  // namespace nvq
