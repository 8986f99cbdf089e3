// Log folder mapping and the program's own folder.
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace nvq {

namespace {

// The setter and LogFolder share this one string through the reference. Being a local static, it
// is built on first use, and it stays empty until a folder is set.
std::string& InstallationLogFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string LogFolder() {
  const char* configured = std::getenv("NVQ_LOG_DIR");
  // A variable that is set but empty counts as unset.
  if (configured && *configured) return configured;
  return InstallationLogFolder().empty() ? "/var/log/nvq" : InstallationLogFolder();
}

void SetInstallationLogFolder(const std::string& AFolder) { InstallationLogFolder() = AFolder; }

std::string ProgramFolder() {
  char buffer[4096];
  // readlink adds no terminating zero, so the path is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0)
    throw std::runtime_error(std::string("Program dosyasının yolu okunamadı: ") + std::strerror(errno));
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  // A program directly under the root gives "/", where substr would give an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_of('/');
  // Parents are made first: with only /a present, /a/b/c creates /a/b and then itself. A slash at
  // position 0 ends the recursion.
  if (slash != std::string::npos && slash != 0 && !EnsureFolder(path.substr(0, slash))) return false;
  // EEXIST is accepted because another process may have made the folder since the first stat, or
  // because the recursion already made it for a path ending in '/'. The second stat rejects
  // anything but a folder.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

}  // namespace nvq
