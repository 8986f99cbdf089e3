// "runvale log": the launcher's log AppLaunch.log, which the service writes in UTF-16LE,
// printed as UTF-8 for people and tools.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nvq {

// Runs "runvale log [--tail N]"; AArguments are the words after "log". Prints the log of
// the log folder (all of it, or its last N entries) to AOut, errors to AErr. Returns the
// exit status: 0 printed, 1 no log or it cannot be read, 2 wrong usage.
int RunLogCommand(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr);

// The usage text of the log command, also part of "runvale --help".
std::string LogCommandUsage();

}  // namespace nvq
