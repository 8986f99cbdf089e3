// Reporting the launcher's state to the service manager: systemd's notification socket
// ($NOTIFY_SOCKET), which "systemctl status" shows. Without that socket nothing is sent.
#pragma once

#include <string>

namespace nvq {

// Sends one notification such as "READY=1" or "STATUS=..." (lines joined with '\n').
// Failures are ignored: a missing report must not stop the service.
void NotifyServiceManager(const std::string& AState) noexcept;

}  // namespace nvq
