// Fuzz target: the Windows command-line splitter that turns a task's Executable and Params
// into the arguments of the started program.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  nvq::SplitCommandLine(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  return 0;
}
