// A program for the launcher's tests: records how it was started, then ends as told.
// Usage: nvq-test-child RECORD-FILE MODE [ARGUMENTS...]
//   MODE: "quick" ends at once, "sleep:MS" ends after MS milliseconds,
//         "fifo:PATH" ends when a line can be read from the named pipe PATH.
// Appends to RECORD-FILE: "start", "pid=", "session-leader=yes|no", "stdin=", "stdout=",
// "stderr=" (link targets of the standard streams), "open-fds=" (descriptors above 2),
// one "env=NAME=value" line per environment variable, one "arg=" line per argument after
// MODE, and "end" when it ends.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string Target(int fd) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? "closed" : target.string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string record = argv[1];
  const std::string mode = argv[2];
  int openFds = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    if (std::stoi(entry.path().filename().string()) > 2) ++openFds;
  {
    std::ofstream out(record, std::ios::app);
    out << "start\npid=" << getpid() << "\nsession-leader=" << (getsid(0) == getpid() ? "yes" : "no")
        << "\nstdin=" << Target(0) << "\nstdout=" << Target(1) << "\nstderr=" << Target(2)
        // The directory_iterator's own descriptor was open while counting.
        << "\nopen-fds=" << openFds - 1 << "\n";
    for (char** e = environ; *e; ++e) out << "env=" << *e << "\n";
    for (int i = 3; i < argc; ++i) out << "arg=" << argv[i] << "\n";
  }
  if (mode.rfind("sleep:", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(mode.substr(6))));
  } else if (mode.rfind("fifo:", 0) == 0) {
    std::ifstream fifo(mode.substr(5));
    std::string line;
    std::getline(fifo, line);
  }
  std::ofstream(record, std::ios::app) << "end\n";
  return 0;
}
