// TRunLog: what one run of postilla has to tell, kept in memory and written at the end to
// Postilla.log in the log folder, replacing the previous run's file.
#pragma once

#include <string>
#include <vector>

#include "platform/paths.h"

namespace nvq {

// The run log's file: Postilla.log in AFolder, which is the log folder for every program
// that writes or reads the log of postilla's runs.
std::string RunLogPath(const std::string& AFolder = LogFolder());

class TRunLog {
 public:
  // One entry, also when empty or holding line breaks.
  void Add(std::string AEntry) { FEntries.push_back(std::move(AEntry)); }
  const std::vector<std::string>& Entries() const { return FEntries; }

  // Writes every entry followed by CR LF to RunLogPath(AFolder) in the run log's charset
  // (platform/code_page.h), creating the folder first. Writes nothing when there is no entry.
  // Never fails towards the caller: a log that cannot be written is lost.
  void WriteTo(const std::string& AFolder) const noexcept;

 private:
  std::vector<std::string> FEntries;
};

}  // namespace nvq
