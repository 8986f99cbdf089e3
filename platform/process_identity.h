// Who this process is, in the words a holder of a lease is recorded with: the machine's name
// for people, and for the program a key of the running system (the kernel's boot and the
// process-id namespace) with the process id and the moment the process started, which together
// name one process for as long as that system runs. Whether a holder on the same system still
// runs can then be told, whatever the clocks say.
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

enum class TProcessLife { plUnknown, plRunning, plEnded };

// Whether the process AProcessId that started at AStartTicks under ASystemKey still runs.
// Known only when ASystemKey is this system's own (not empty): plEnded when no process with
// that id and start is running (a zombie counts as ended), plRunning when it is (also when
// stopped). plUnknown for another system, or a /proc that does not show this namespace.
TProcessLife ProcessLife(const std::string& ASystemKey, int64_t AProcessId, uint64_t AStartTicks);

}  // namespace nvq
