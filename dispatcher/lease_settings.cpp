// Reading Kilit/Sure.
#include "dispatcher/lease_settings.h"

#include <charconv>

#include "platform/text.h"

namespace nvq {

// Turns the text of Kilit/Sure into a lease duration: a missing or blank value silently keeps the
// default, while an unusable one keeps it too but adds a line to AProblems.
TLeaseSettings LeaseSettingsOf(const IXMLAyarlarType& ASettings, std::vector<std::string>& AProblems) {
  TLeaseSettings settings;
  const std::string text = Trim(ASettings.Kilit().child("Sure").child_value());
  if (text.empty()) return settings;
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Parsing stops at the first character that is no digit, so the end check refuses "90s"; "5"
  // parses whole but lies below the minimum of 10.
  if (error != std::errc() || end != text.data() + text.size() || seconds < kMinLeaseSeconds ||
      seconds > kMaxLeaseSeconds) {
    AProblems.push_back("Ayar dosyası: Kilit/Sure değeri '" + text + "' kullanılamaz (" +
                        std::to_string(kMinLeaseSeconds) + " ile " + std::to_string(kMaxLeaseSeconds) +
                        " arasında tam saniye olmalı); " +
                        std::to_string(settings.Duration.count() / 1000) + " saniye kullanıldı");
    return settings;
  }
  settings.Duration = std::chrono::seconds(seconds);
  return settings;
}

}  // namespace nvq
