// Fuzz target: the query definition document (root OzelSorgu) stored with a scheduled
// query, read from any bytes with every text and parameter taken out as a run does.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "triggers/query_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  try {
    const nvq::IXMLOzelSorguType query =
        nvq::LoadQueryDefinition(std::string_view(reinterpret_cast<const char*>(AData), ASize));
    query.SorguAdi(), query.SorguAciklama(), query.Sorgu();
    for (size_t i = 0; i < query.Parametre().Count(); ++i) {
      const nvq::IXMLParametreType parameter = query.Parametre().Items(i);
      parameter.Adi(), parameter.Aciklama(), parameter.VeriTipi(), parameter.VeriKaynagi(), parameter.LookupSQL(),
          parameter.LookupKey(), parameter.LookupDisplay(), parameter.Value(), parameter.MultiSelect();
    }
  } catch (const std::runtime_error&) {
    // Malformed, unknown encoding, wrong root, or an element holding more than text.
  }
  return 0;
}
