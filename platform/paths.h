// Where the system's files live on this platform: the log folder that stands in for
// "c:\Logs" (installation_settings.h tells it the installation's own), the folder of the
// running program, and folder creation.
#pragma once

#include <string>

namespace nvq {

// $NVQ_LOG_DIR when set and not empty (an override for one shell or test), else the folder
// given to SetInstallationLogFolder, else /var/log/nvq.
std::string LogFolder();
// The log folder the installation's settings name, for LogFolder; "" when they name none.
// Set once at start-up, before any thread reads LogFolder.
void SetInstallationLogFolder(const std::string& AFolder);
// The folder holding the running program's file (from /proc/self/exe), without a trailing '/'.
// Throws std::runtime_error when it cannot be read.
std::string ProgramFolder();
// Creates the folder and any missing parents; true when it exists afterwards.
bool EnsureFolder(const std::string& path);
// a + "/" + b, without doubling a separator.
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace nvq
