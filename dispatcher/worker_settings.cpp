// Reading Calisma/Isci.
#include "dispatcher/worker_settings.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace nvq {

// Settles the number of workers in two steps: WorkerCountOf reads the setting, with 0 for none or
// unusable, and WorkersFor turns that into a count that fits the databases.
int WorkerCountOf(const IXMLAyarlarType& ASettings, std::vector<std::string>& AProblems) {
  const std::string text = Trim(ASettings.Calisma().child("Isci").child_value());
  if (text.empty()) return 0;
  int64_t workers = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), workers);
  // "4x" parses as 4 but stops before the end, so it is refused, as is a number too large for
  // int64_t.
  if (error != std::errc() || end != text.data() + text.size() || workers < 1 ||
      workers > kMaxWorkers) {
    AProblems.push_back("Ayar dosyası: Calisma/Isci değeri '" + text +
                        "' kullanılamaz (1 ile " + std::to_string(kMaxWorkers) +
                        " arasında tam sayı olmalı); en çok " + std::to_string(kDefaultWorkers) +
                        " işçi kullanıldı");
    return 0;
  }
  return static_cast<int>(workers);
}

int WorkersFor(int ASetting, size_t ADatabases) {
  const size_t wanted = ASetting > 0 ? static_cast<size_t>(ASetting) : kDefaultWorkers;
  // Setting 8 with 3 databases gives 3; 0 with 10 gives 4; no databases still gives 1.
  return static_cast<int>(std::max<size_t>(1, std::min(wanted, ADatabases)));
}

}  // namespace nvq
