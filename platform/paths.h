// Where the system's files live on this platform: the log folder that stands in for
// "c:\Logs", the folder of the running program, and folder creation.
#pragma once

#include <string>

namespace nvq {

// $NVQ_LOG_DIR when set and not empty, else /var/log/nvq.
std::string LogFolder();
// The folder holding the running program's file (from /proc/self/exe), without a trailing '/'.
// Throws std::runtime_error when it cannot be read.
std::string ProgramFolder();
// Creates the folder and any missing parents; true when it exists afterwards.
bool EnsureFolder(const std::string& path);
// a + "/" + b, without doubling a separator.
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace nvq
