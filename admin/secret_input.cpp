// Echo off on the terminal for as long as the password is typed.
#include "admin/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "admin/admin_error.h"

namespace nvq::admin {
namespace {

// Reads one line and, on a terminal, turns echo off through a scope object whose destructor
// restores the saved settings, also when an exception leaves the scope. Input from a pipe or
// another stream skips the terminal handling.
class TEchoOff {
 public:
  TEchoOff() {
    if (tcgetattr(STDIN_FILENO, &FSaved) != 0) return;
    termios quiet = FSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Records whether the change took, so the destructor restores only settings that were really
    // saved and replaced. TCSAFLUSH also discards unread input typed before this point.
    FActive = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (FActive) tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  termios FSaved{};
  bool FActive = false;
};

}  // namespace

std::string ReadSecret(std::istream& AIn, const std::string& APrompt) {
  const bool terminal = &AIn == &std::cin && isatty(STDIN_FILENO);
  std::string line;
  bool read = false;
  if (terminal) {
    std::cerr << APrompt << std::flush;
    const TEchoOff echoOff;
    read = static_cast<bool>(std::getline(AIn, line));
    std::cerr << "\n";
  } else {
    read = static_cast<bool>(std::getline(AIn, line));
  }
  if (!read) throw TAdminError("Parola okunamadı: girdi bitti");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace nvq::admin
