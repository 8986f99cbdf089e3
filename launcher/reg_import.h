// Reading a Windows registry export (.reg, as regedit writes it) of the launcher's task
// key and merging it into the store the way the registry editor imports such a file, so
// task lists can be moved from a Windows machine without retyping binary dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace nvq {

enum TImportAction : uint8_t {
  iaCreateKey,    // [...\ScheduledTasks\T]: the task's key, made when missing
  iaSetValue,     // "name"=data: the value set, others of the key untouched
  iaDeleteValue,  // "name"=-: the value removed
  iaDeleteKey,    // [-...\ScheduledTasks\T]: the task removed
  iaDeleteList,   // [-...\ScheduledTasks]: every task removed
};

// One change the export asks for.
struct TImportStep {
  TImportAction Action = iaCreateKey;
  std::string Task;  // the task's key name; empty for iaDeleteList
  TRegValue Value;   // iaSetValue: the value; iaDeleteValue: only its Name
  int Line = 0;
};

// Parses the file's bytes ("Windows Registry Editor Version 5.00" in UTF-16LE or UTF-8,
// or "REGEDIT4" in windows-1254) into the changes it asks for under
// HKEY_LOCAL_MACHINE\SOFTWARE\NVQ\ScheduledTasks (also its WOW6432Node form), in file
// order; other keys are passed over. Values: "strings" with the editor's escapes \\ \"
// \r \n, dword:, hex: and hex(N), whose bytes are read as the store reads them
// (RegValueFromData: hex(1) to hex(4) become the named types, multi-string, QWORD ...
// stay raw bytes of their type). Throws std::runtime_error naming the line for a file it
// cannot read and for what it cannot take over faithfully: an escape the editor never
// writes, keys below a task, and the removal of a key that holds the task list
// (SOFTWARE, SOFTWARE\NVQ ...).
std::vector<TImportStep> ParseTaskExport(const std::string& AFileBytes);

// What an import does to one task, worked out against the store before anything is written.
struct TTaskImport {
  std::string Name;                              // as the file first names it
  std::optional<std::vector<TRegValue>> Before;  // the stored values; nullopt: no such task
  std::optional<std::vector<TRegValue>> After;   // the values afterwards; nullopt: removed
  bool Replaced = false;  // removed by the file before it was written again: After is whole
  std::vector<TRegValue> Set;        // values the file sets, for merging into the stored key
  std::vector<std::string> Deleted;  // values the file removes
};

// Applies the steps to the tasks as stored under ARegistryFolder, in file order, one
// entry per task the file names (the first naming decides the order). Reads the store
// only. Throws std::runtime_error (or ERegistryException) when the store cannot be read,
// a task name is not allowed, a task's values could not be stored so that the store
// reads them back, or a task the file leaves in place could not be read afterwards (a
// launcher value missing or of another type): such a task would never run.
std::vector<TTaskImport> PlanTaskImport(const std::vector<TImportStep>& ASteps, const std::string& ARegistryFolder);

// Writes the plan: removed tasks deleted, new or replaced tasks written whole, others
// merged (only the values the file names change, so a LastRunTime the daemon writes
// meanwhile stays). All or nothing: when a write fails, the changes already made are
// undone and std::runtime_error says so (or what could not be undone).
void ApplyTaskImport(const std::vector<TTaskImport>& APlan, const std::string& ARegistryFolder);

}  // namespace nvq
