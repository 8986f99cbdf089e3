// Reading a password the operator types: from a prompt without echo on a terminal, else one
// line of standard input (for scripts). Never from the command line, where other users of
// the machine could read it in the process list.
#pragma once

#include <iosfwd>
#include <string>

namespace nvq::admin {

// Shows APrompt on standard error when AIn is a terminal and reads one line from AIn without
// echo; otherwise reads one line. The line end is not part of the password. Throws
// TAdminError when the input has ended before a line.
std::string ReadSecret(std::istream& AIn, const std::string& APrompt);

}  // namespace nvq::admin
