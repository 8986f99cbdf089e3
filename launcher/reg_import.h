// Reading a Windows registry export (.reg, as regedit writes it) of the launcher's task
// key, so task lists can be moved from a Windows machine without retyping binary dates.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace nvq {

struct TImportedKey {
  std::string Name;  // the task's key name
  std::vector<TRegValue> Values;
};

// Parses the file's bytes ("Windows Registry Editor Version 5.00" in UTF-16LE or UTF-8,
// or "REGEDIT4" in windows-1254) and returns the keys directly below
// HKEY_LOCAL_MACHINE\SOFTWARE\NVQ\ScheduledTasks (also its WOW6432Node form), in file
// order; other keys are passed over. Values: strings, dword:, hex:, hex(1) to hex(4);
// "=-" deletions are skipped. Throws std::runtime_error naming the line for anything
// it cannot take over faithfully (other value types, deleted or deeper task keys).
std::vector<TImportedKey> ParseTaskExport(const std::string& AFileBytes);

}  // namespace nvq
