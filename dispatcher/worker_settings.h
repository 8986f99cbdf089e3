// How many workers a run of postilla serves its business databases with, as Settings.xml sets it
// (element Calisma, child Isci). Each worker serves one database at a time with connections
// and a gateway client of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dispatcher/settings_file.h"

namespace nvq {

// The workers a run has when the settings name none: four, or fewer when fewer databases are
// listed.
inline constexpr int kDefaultWorkers = 4;
inline constexpr int64_t kMaxWorkers = 64;

// Calisma/Isci of ASettings when it holds a whole number from 1 to kMaxWorkers; else 0 (the
// default), and a value that is there but unusable is described, in the run log's words, in
// AProblems.
int WorkerCountOf(const IXMLAyarlarType& ASettings, std::vector<std::string>& AProblems);

// The workers of a run over ADatabases databases: ASetting when it is not 0, at most one per
// database, at least one.
int WorkersFor(int ASetting, size_t ADatabases);

}  // namespace nvq
