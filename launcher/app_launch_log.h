// TAppLaunchLog: the launcher's log "AppLaunch.log" in the log folder. Entries are
// UTF-16LE text without byte-order mark: "yyyy-mm-dd - hh:nn:ss:zzz", a tab, the text,
// CR LF, where ':' is the regional time separator.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"

namespace nvq {

class TAppLaunchLog {
 public:
  // Files larger than this are deleted at the start of a pass; one of exactly this size stays.
  static constexpr long long kSizeLimit = 1'048'576;

  // AFileName: the log file; ATimeSeparator: the regional time separator of the stamps.
  TAppLaunchLog(std::string AFileName, const Clock& AClock, char ATimeSeparator);
  ~TAppLaunchLog();
  TAppLaunchLog(const TAppLaunchLog&) = delete;
  TAppLaunchLog& operator=(const TAppLaunchLog&) = delete;
  // LogFolder()/AppLaunch.log.
  static std::string DefaultFileName();

  // Appends one entry, stamped now, creating the file and its folders when missing.
  // Outside a pass the entry is written at once. Never fails towards its caller: an
  // entry that cannot be written is lost. Entries from several threads are written one
  // after another, never interleaved or dropped for contention. The file is opened
  // without following a symbolic link and only when it is a plain file with no other
  // name (no hard link): a log replaced by a link loses its entries and says so once on
  // standard error, instead of writing where the link points.
  void AddToLog(const std::string& ALog) noexcept;
  // Deletes the file when it is larger than kSizeLimit; every error is ignored.
  void LimitSize() noexcept;

  // Between BeginPass and EndPass, entries of the calling thread are gathered and
  // written in large blocks to a file kept open; entries of other threads are written
  // at once (after those gathered). Flush writes what is gathered and closes the file,
  // so nothing waits in memory while a started program runs and the administrator can
  // move the log meanwhile. EndPass flushes and ends the pass.
  void BeginPass() noexcept;
  void Flush() noexcept;
  void EndPass() noexcept;

  const std::string& FileName() const { return FFileName; }

 private:
  // Gathered entries written before a pass's block grows past this.
  static constexpr size_t kBlockSize = 64 * 1024;
  void WriteGathered() noexcept;
  bool OpenFile() noexcept;
  void CloseFile() noexcept;

  std::string FFileName;
  const Clock& FClock;
  char FTimeSeparator;
  std::mutex FMutex;
  int FFd = -1;
  bool FInPass = false;
  std::thread::id FPassThread;
  std::string FGathered;
  bool FRefusalReported = false;
};

// The bytes of an AppLaunch.log as UTF-8 text for people and tools: each line of the file
// a line ended by LF. With ALastEntries > 0 only the last that many entries; an entry is
// a line that begins with a time stamp and the lines after it up to the next such line
// (a text with line breaks spans several). A character that is no valid UTF-16 (a half
// written last entry) becomes U+FFFD.
std::string AppLaunchLogText(std::string_view AFileBytes, size_t ALastEntries = 0);

}  // namespace nvq
