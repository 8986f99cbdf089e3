// Gateway settings: defaults, the Settings.xml element and the endpoint rule.
#include "gateway/gateway_settings.h"

#include <climits>

#include "platform/text.h"

namespace nvq {
namespace {

constexpr const char* kServicePath = "/Quendrix/4.4/API/ApiService.asmx?WSDL";

void ReadText(const pugi::xml_node& AParent, const char* AName, std::string& AValue) {
  const std::string text = Trim(AParent.child(AName).child_value());
  if (!text.empty()) AValue = text;
}

void ReadSeconds(const pugi::xml_node& AParent, const char* AName, int& AValue) {
  long long seconds = 0;
  if (ParseInt64(Trim(AParent.child(AName).child_value()), seconds) && seconds > 0 &&
      seconds <= INT_MAX)
    AValue = static_cast<int>(seconds);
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
  ReadSeconds(AGatewayElement, "BaglantiZamanAsimi", settings.BaglantiZamanAsimi);
  ReadSeconds(AGatewayElement, "ZamanAsimi", settings.ZamanAsimi);
  return settings;
}

}  // namespace nvq
