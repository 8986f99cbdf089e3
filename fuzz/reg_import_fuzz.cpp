// Fuzz target: the .reg importer (runvale task import) on any bytes: parsing, then planning
// against a store that does not exist, as a first import into an empty machine would.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "launcher/reg_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  try {
    const std::vector<nvq::TImportStep> steps =
        nvq::ParseTaskExport(std::string(reinterpret_cast<const char*>(AData), ASize));
    nvq::PlanTaskImport(steps, "/nonexistent/nvq-fuzz-store");
  } catch (const std::runtime_error&) {
    // A refused file: what the importer reports. Any other exception is a finding.
  }
  return 0;
}
