// Running the launcher as a foreground daemon: signals become service control requests,
// a service thread serves them and the main thread runs the passes.
#pragma once

namespace nvq {

// Runs until SIGTERM or SIGINT (and the end of a pass in progress); returns the exit status.
int RunServiceProcess();

}  // namespace nvq
