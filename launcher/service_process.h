// Running the launcher as a foreground daemon: signals become service control requests,
// a service thread serves them and the main thread runs the passes.
#pragma once

namespace nvq {

// The file in the store's root folder whose lock the running daemon holds.
inline constexpr const char* kDaemonLockName = "runvale.lock";

// Runs until SIGTERM or SIGINT (and the end of a pass in progress); returns the exit status.
// Ends at once with status 1 and a message on standard error when another daemon holds
// the store (or its lock cannot be taken).
int RunServiceProcess();

}  // namespace nvq
