// Gateway settings: defaults, the Settings.xml element and the endpoint rule.
#include "gateway/gateway_settings.h"

#include <climits>

#include "platform/text.h"

namespace nvq {
namespace {

// Starts with a slash and is appended as it stands, so whatever precedes it must not end in one.
constexpr const char* kServicePath = "/Quendrix/4.4/API/ApiService.asmx?WSDL";
// A slice is held in memory twice (rows and request text); an answer once.
constexpr long long kMaxPaketBoyutu = 100'000;
constexpr long long kMaxYanitSiniri = 4096;

// AValue comes in holding the default and is replaced only by non-empty text. pugixml gives "" for
// a null node or a missing child, so neither needs a check.
void ReadText(const pugi::xml_node& AParent, const char* AName, std::string& AValue) {
  const std::string text = Trim(AParent.child(AName).child_value());
  if (!text.empty()) AValue = text;
}

// AUnit names what the number counts ("saniye", or "" for a count), for the problem's text.
void ReadPositive(const pugi::xml_node& AParent, const char* AName, const char* AUnit, int& AValue,
                  std::vector<std::string>* AProblems, long long AMax = INT_MAX) {
  const std::string text = Trim(AParent.child(AName).child_value());
  if (text.empty()) return;
  long long value = 0;
  // The range is tested in 64 bits before the narrowing cast, and AMax never exceeds INT_MAX. A
  // PaketBoyutu of 100001 fails here and leaves 1000 in place.
  if (ParseInt64(text, value) && value > 0 && value <= AMax) {
    AValue = static_cast<int>(value);
    return;
  }
  // AValue is still untouched here, so the message can quote it as the value used.
  if (AProblems)
    AProblems->push_back(std::string("Ayar dosyası: Gateway/") + AName + " değeri '" + text +
                         "' kullanılamaz (1 ile " + std::to_string(AMax) + " arasında bir tam sayı olmalı); " +
                         std::to_string(AValue) + (*AUnit ? " " : "") + AUnit + " kullanıldı");
}

}  // namespace

std::string EndpointUrl(const TGatewaySettings& AGateway) {
  if (StartsWithNoCase(AGateway.Sunucu, "http://") ||
      StartsWithNoCase(AGateway.Sunucu, "https://")) {
    std::string base = AGateway.Sunucu;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kServicePath;
  }
  return "http://" + AGateway.Sunucu + kServicePath;
}

TGatewaySettings ReadGatewaySettings(const pugi::xml_node& AGatewayElement,
                                     std::vector<std::string>* AProblems) {
  // Starts with the struct's defaults, which the reads below overwrite one by one.
  TGatewaySettings settings;
  ReadText(AGatewayElement, "Sunucu", settings.Sunucu);
  ReadText(AGatewayElement, "Namespace", settings.Namespace);
  ReadPositive(AGatewayElement, "BaglantiZamanAsimi", "saniye", settings.BaglantiZamanAsimi, AProblems);
  ReadPositive(AGatewayElement, "ZamanAsimi", "saniye", settings.ZamanAsimi, AProblems);
  ReadPositive(AGatewayElement, "PaketBoyutu", "", settings.PaketBoyutu, AProblems, kMaxPaketBoyutu);
  ReadPositive(AGatewayElement, "YanitSiniri", "MiB", settings.YanitSiniri, AProblems, kMaxYanitSiniri);
  return settings;
}

size_t MaxAnswerBytes(const TGatewaySettings& AGateway) {
  // Widened before the shift, since 4096 << 20 would overflow an int. The default 64 gives
  // 67,108,864 bytes.
  return static_cast<size_t>(AGateway.YanitSiniri) << 20;
}

}  // namespace nvq
