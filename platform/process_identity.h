// Who this process is, in the words a holder of a lease is recorded with: the machine's name
// for people, and for the program a key of the running system (the kernel's boot and the
// process-id namespace) with the process id and the moment the process started, which together
// name one process for as long as that system runs. A holder on the same system can then be
// told ended, whatever the clocks say.
#pragma once

#include <cstdint>
#include <string>

namespace nvq {

struct TProcessIdentity {
  std::string HostName;    // the machine's name; "" when unknown
  int64_t ProcessId = 0;
  std::string SystemKey;   // "" when it cannot be told (no /proc of this process's namespace)
  uint64_t StartTicks = 0; // when the process started, in clock ticks since boot
};

// This process. Never throws.
TProcessIdentity CurrentProcess();

// True only when the process AProcessId that started at AStartTicks under ASystemKey has surely
// ended: ASystemKey is this system's own (not empty) and no process with that id and start is
// running (a zombie counts as ended). False whenever that cannot be told: another system, a
// /proc that does not show this process's namespace.
bool ProcessEnded(const std::string& ASystemKey, int64_t AProcessId, uint64_t AStartTicks);

}  // namespace nvq
