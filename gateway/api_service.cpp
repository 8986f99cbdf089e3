// SOAP 1.2 calls to the gateway and the login-then-call exchanges.
#include "gateway/api_service.h"

#include <optional>

#include "gateway/gateway_error.h"
#include "gateway/soap_envelope.h"
#include "platform/text.h"

namespace nvq {
namespace {

// A gateway may echo what it was sent in a fault; no secret of the exchange leaves it.
std::string WithoutSecrets(std::string AText, std::initializer_list<std::string_view> ASecrets) {
  for (const std::string_view secret : ASecrets) {
    if (secret.empty()) continue;
    for (size_t at = AText.find(secret); at != std::string::npos; at = AText.find(secret, at))
      AText.replace(at, secret.size(), "***");
  }
  return AText;
}

// Logs in through AService; the token when the login was not refused.
std::optional<std::string> Login(ApiServiceSoap& AService, const std::string& AUserName,
                                 const std::string& APassword) {
  TLogin login;
  login.SetUserName(AUserName);
  login.SetPassword(APassword);
  TLoginResult result;
  // An unreadable answer leaves RTCD 0 and the token empty, and the call still follows.
  result.LoadFromString(AService.ApiLogin(login.AsString()));
  if (result.ReturnCode() < 0) return std::nullopt;
  return result.Token();
}

// Runs one exchange: a fresh client, a fresh login, then ACall with the token.
template <typename TCall>
bool Exchange(const TGatewaySettings& AGateway, const std::string& AUserName,
              const std::string& APassword, TCall ACall) {
  std::string token;
  try {
    const std::unique_ptr<ApiServiceSoap> service = BindApiService(EndpointUrl(AGateway), AGateway);
    const std::optional<std::string> received = Login(*service, AUserName, APassword);
    if (!received) return false;
    token = *received;
    ACall(*service, token);
    return true;
  } catch (const TGatewayError& error) {
    throw TGatewayError(WithoutSecrets(error.what(), {APassword, token}));
  }
}

}  // namespace

ApiServiceSoap::ApiServiceSoap(std::string AAddress, std::string ANamespace,
                               std::unique_ptr<THttpTransport> ATransport)
    : FAddress(std::move(AAddress)),
      FNamespace(std::move(ANamespace)),
      FTransport(std::move(ATransport)) {}

std::string ApiServiceSoap::Call(const std::string& AOperation, const std::string& AData) {
  const THttpResponse response = FTransport->Post(
      FAddress, SoapContentType(FNamespace, AOperation), BuildSoapRequest(FNamespace, AOperation, AData));
  TSoapAnswer answer = ParseSoapAnswer(response.Body, AOperation);
  if (answer.IsFault)
    throw TGatewayError("Ağ geçidi " + AOperation + " çağrısını SOAP hatasıyla reddetti: " +
                        (answer.FaultText.empty() ? "(açıklama yok)" : answer.FaultText));
  if (response.Status < 200 || response.Status > 299)
    throw TGatewayError("Ağ geçidi " + AOperation + " çağrısına HTTP " +
                        std::to_string(response.Status) + " durumuyla yanıt verdi");
  if (!answer.IsEnvelope)
    throw TGatewayError("Ağ geçidinin " + AOperation + " yanıtı bir SOAP zarfı değil");
  return std::move(answer.Result);
}

std::unique_ptr<ApiServiceSoap> BindApiService(const std::string& AAddress,
                                               const TGatewaySettings& AGateway) {
  return std::make_unique<ApiServiceSoap>(
      AAddress, AGateway.Namespace,
      MakeCurlTransport(AGateway.BaglantiZamanAsimi, AGateway.ZamanAsimi));
}

bool LoginAndSendSMS(const TGatewaySettings& AGateway, const std::string& AUserName,
                     const std::string& APassword, const std::string& ACampaignGroup,
                     const std::string& AJobId, TSendSMS& ASendSMS, TSendSMSResponse& AResponse) {
  return Exchange(AGateway, AUserName, APassword,
                  [&](ApiServiceSoap& AService, const std::string& AToken) {
                    ASendSMS.SetToken(AToken);
                    ASendSMS.SetJobId(AJobId);
                    ASendSMS.SetCampaignGroup(ACampaignGroup);
                    AResponse.LoadFromString(AService.SendBulkSMS(ASendSMS.AsString()));
                  });
}

bool LoginAndGetReport(const TGatewaySettings& AGateway, const std::string& AUserName,
                       const std::string& APassword, const std::string& AJobId,
                       TGetReport& AGetReport, TReportResponse& AResponse) {
  return Exchange(AGateway, AUserName, APassword,
                  [&](ApiServiceSoap& AService, const std::string& AToken) {
                    AGetReport.SetToken(AToken);
                    AGetReport.SetJobId(AJobId);
                    AResponse.LoadFromString(AService.Report(AGetReport.AsString()));
                  });
}

}  // namespace nvq
