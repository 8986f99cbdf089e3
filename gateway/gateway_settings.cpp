// Gateway settings: defaults, the Settings.xml element and the endpoint rule.
#include "gateway/gateway_settings.h"

#include <climits>

#include "platform/text.h"

namespace nvq {
namespace {

constexpr const char* kServicePath = "/Quendrix/4.4/API/ApiService.asmx?WSDL";
// A slice is held in memory twice (rows and request text); an answer once.
constexpr long long kMaxPaketBoyutu = 100'000;
constexpr long long kMaxYanitSiniri = 4096;

void ReadText(const pugi::xml_node& AParent, const char* AName, std::string& AValue) {
  const std::string text = Trim(AParent.child(AName).child_value());
  if (!text.empty()) AValue = text;
}

void ReadPositive(const pugi::xml_node& AParent, const char* AName, int& AValue,
                  long long AMax = INT_MAX) {
  long long value = 0;
  if (ParseInt64(Trim(AParent.child(AName).child_value()), value) && value > 0 && value <= AMax)
    AValue = static_cast<int>(value);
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

TGatewaySettings ReadGatewaySettings(const pugi::xml_node& AGatewayElement) {
  TGatewaySettings settings;
  ReadText(AGatewayElement, "Sunucu", settings.Sunucu);
  ReadText(AGatewayElement, "Namespace", settings.Namespace);
  ReadPositive(AGatewayElement, "BaglantiZamanAsimi", settings.BaglantiZamanAsimi);
  ReadPositive(AGatewayElement, "ZamanAsimi", settings.ZamanAsimi);
  ReadPositive(AGatewayElement, "PaketBoyutu", settings.PaketBoyutu, kMaxPaketBoyutu);
  ReadPositive(AGatewayElement, "YanitSiniri", settings.YanitSiniri, kMaxYanitSiniri);
  return settings;
}

size_t MaxAnswerBytes(const TGatewaySettings& AGateway) {
  return static_cast<size_t>(AGateway.YanitSiniri) << 20;
}

}  // namespace nvq
