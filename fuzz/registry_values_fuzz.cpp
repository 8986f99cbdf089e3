// Fuzz target: the store's values files. Whatever parses must be written back in a form
// that parses to the very same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry_file.h"

namespace {

bool Same(const nvq::TRegValue& a, const nvq::TRegValue& b) {
  return a.Name == b.Name && a.Type == b.Type && a.Text == b.Text && a.Number == b.Number && a.Bytes == b.Bytes &&
         a.OtherType == b.OtherType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::vector<nvq::TRegValue> values;
  try {
    values = nvq::ParseValuesFile(std::string_view(reinterpret_cast<const char*>(AData), ASize), "fuzz");
  } catch (const nvq::ERegistryException&) {
    return 0;
  }
  // Written back by the store itself: a failure to read it again is a finding.
  const std::vector<nvq::TRegValue> again = nvq::ParseValuesFile(nvq::FormatValuesFile(values, "K"), "again");
  if (again.size() != values.size()) std::abort();
  for (size_t i = 0; i < values.size(); ++i)
    if (!Same(values[i], again[i])) std::abort();
  return 0;
}
