// "runvale task ...": the administrator's commands for the task list in the store, so
// nobody has to write binary dates by hand. The daemon itself only writes LastRunTime.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace nvq {

// Runs one command; AArguments are the words after "task":
//   list | add NAME options | remove NAME | import FILE.reg
// Output goes to AOut, errors to AErr; AClock places a new day task's first start.
// Returns the exit status: 0 done, 1 failed, 2 wrong usage.
int RunTaskCommand(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr,
                   const Clock& AClock);

// The usage text of the task commands, also part of "runvale --help".
std::string TaskCommandUsage();

}  // namespace nvq
