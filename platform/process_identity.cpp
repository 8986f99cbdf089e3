// Linux: the boot id and the pid namespace name the system; /proc/PID/stat gives a process's
// state and start time.
#include "platform/process_identity.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>
#include <optional>
#include <sstream>

namespace nvq {
namespace {

struct TProcessStat {
  int64_t ProcessId = 0;
  char State = '?';
  uint64_t StartTicks = 0;
};

// "/proc/PID/stat": "pid (comm) state ppid ...", field 22 the start time. The command name may
// hold blanks and parentheses, so the fields are counted from the last ')'.
std::optional<TProcessStat> ReadStat(const std::string& APid) {
  std::ifstream file("/proc/" + APid + "/stat");
  std::string text;
  if (!file || !std::getline(file, text)) return std::nullopt;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  TProcessStat stat;
  try {
    stat.ProcessId = std::stoll(text.substr(0, text.find(' ')));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int index = 3; fields >> field; ++index) {
    if (index == 3) stat.State = field.empty() ? '?' : field[0];
    if (index == 22) {
      try {
        stat.StartTicks = std::stoull(field);
      } catch (const std::exception&) {
        return std::nullopt;
      }
      return stat;
    }
  }
  return std::nullopt;
}

std::string FirstLine(const std::string& APath) {
  std::ifstream file(APath);
  std::string line;
  std::getline(file, line);
  return line;
}

// The boot id and the pid namespace, or "" when /proc is not this process's own namespace's
// (a process in a namespace of its own with the parent's /proc would read other processes).
std::string SystemKey() {
  const std::optional<TProcessStat> self = ReadStat("self");
  if (!self || self->ProcessId != getpid()) return "";
  const std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
  std::array<char, 128> namespaceLink{};
  const ssize_t length = readlink("/proc/self/ns/pid", namespaceLink.data(), namespaceLink.size() - 1);
  if (boot.empty() || length <= 0) return "";
  return boot + "/" + std::string(namespaceLink.data(), static_cast<size_t>(length));
}

}  // namespace

TProcessIdentity CurrentProcess() {
  TProcessIdentity identity;
  std::array<char, HOST_NAME_MAX + 1> host{};
  if (gethostname(host.data(), host.size() - 1) == 0) identity.HostName = host.data();
  identity.ProcessId = getpid();
  identity.SystemKey = SystemKey();
  if (const std::optional<TProcessStat> self = ReadStat("self")) identity.StartTicks = self->StartTicks;
  return identity;
}

TProcessLife ProcessLife(const std::string& ASystemKey, int64_t AProcessId, uint64_t AStartTicks) {
  if (ASystemKey.empty() || AProcessId <= 0 || ASystemKey != SystemKey()) return TProcessLife::plUnknown;
  const std::optional<TProcessStat> stat = ReadStat(std::to_string(AProcessId));
  if (!stat)
    return access(("/proc/" + std::to_string(AProcessId)).c_str(), F_OK) != 0 ? TProcessLife::plEnded
                                                                              : TProcessLife::plUnknown;
  const bool ended = stat->StartTicks != AStartTicks || stat->State == 'Z' || stat->State == 'X';
  return ended ? TProcessLife::plEnded : TProcessLife::plRunning;
}

}  // namespace nvq
