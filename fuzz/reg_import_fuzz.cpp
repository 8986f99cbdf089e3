// Fuzz target: the .reg importer (runvale task import) on any bytes: parsing, then planning
// against a store that does not exist, as a first import into an empty machine would.
// Every value a file is allowed to set must be one the store reads back as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "launcher/reg_import.h"
#include "platform/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::vector<nvq::TImportStep> steps;
  try {
    steps = nvq::ParseTaskExport(std::string(reinterpret_cast<const char*>(AData), ASize));
  } catch (const std::runtime_error&) {
    // A refused file: what the importer reports. Any other exception is a finding.
    return 0;
  }
  for (const nvq::TImportStep& step : steps) {
    if (step.Action != nvq::iaSetValue) continue;
    try {
      nvq::FormatStorableValuesFile({step.Value}, "K");
    } catch (const nvq::ERegistryException&) {
      std::abort();
    }
  }
  try {
    nvq::PlanTaskImport(steps, "/nonexistent/nvq-fuzz-store");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
