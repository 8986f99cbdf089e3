// SOAP 1.2 calls to the gateway and the login-then-call exchanges.
#include "gateway/api_service.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "gateway/gateway_error.h"
#include "gateway/soap_envelope.h"
#include "gateway/xml_writer.h"
#include "platform/text.h"
#include "platform/xml_encoding.h"

namespace nvq {
namespace {

std::string CrAs(std::string AText, const std::string& AForm) {
  for (size_t at = AText.find('\r'); at != std::string::npos; at = AText.find('\r', at + AForm.size()))
    AText.replace(at, AText.compare(at, 2, "\r\n") == 0 && AForm == "\n" ? 2 : 1, AForm);
  return AText;
}

// Every form a secret takes on the wire: as given, as the document writer puts it (forbidden
// characters left out, entities), and as the envelope carries that document (escaped once
// more, CR as a character reference); each also with its line ends as a parser that read it
// gives them back (LF). Longest first, so no form is cut by a shorter one.
std::vector<std::string> WireForms(const std::string& ASecret) {
  std::vector<std::string> forms;
  for (const std::string& text : {ASecret, WithoutXmlForbiddenChars(ASecret)}) {
    const std::string once = EscapeXmlText(text);
    const std::string twice = EscapeXmlText(once);
    for (const std::string& escaped : {text, once, twice})
      for (const std::string& form : {escaped, CrAs(escaped, "&#13;"), CrAs(escaped, "\n")})
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end())
          forms.push_back(form);
  }
  std::sort(forms.begin(), forms.end(),
            [](const std::string& A, const std::string& B) { return A.size() > B.size(); });
  return forms;
}

// A gateway may echo what it was sent in a fault; no secret of the exchange leaves it, in
// whatever form it travelled.
std::string WithoutSecrets(std::string AText, std::initializer_list<std::string_view> ASecrets) {
  for (const std::string_view secret : ASecrets) {
    if (secret.empty()) continue;
    for (const std::string& form : WireForms(std::string(secret)))
      for (size_t at = AText.find(form); at != std::string::npos; at = AText.find(form, at))
        AText.replace(at, form.size(), "***");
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

// Runs one exchange: a fresh login, then ACall with its token, both through AService.
template <typename TCall>
bool Exchange(ApiServiceSoap& AService, const std::string& AUserName, const std::string& APassword,
              TCall ACall) {
  std::string token;
  try {
    std::optional<std::string> received;
    try {
      received = Login(AService, AUserName, APassword);
    } catch (const TGatewayError& error) {
      throw TGatewayError(error.what(), TGatewayFailure::gfNotSent);
    }
    if (!received) return false;
    token = *received;
    ACall(token);
    return true;
  } catch (const TGatewayError& error) {
    throw TGatewayError(WithoutSecrets(error.what(), {APassword, token}), error.Failure());
  }
}

// Operations whose second copy does no harm: a connection found dead under them is reopened
// and the request sent again.
TResend ResendOf(const std::string& AOperation) {
  return AOperation == "ApiLogin" || AOperation == "Report" ? TResend::rsOnDeadConnection
                                                            : TResend::rsNever;
}

}  // namespace

ApiServiceSoap::ApiServiceSoap(std::string AAddress, std::string ANamespace,
                               THttpTransport& ATransport)
    : FAddress(std::move(AAddress)), FNamespace(std::move(ANamespace)), FTransport(ATransport) {}

ApiServiceSoap::ApiServiceSoap(std::string AAddress, std::string ANamespace,
                               std::unique_ptr<THttpTransport> ATransport)
    : FAddress(std::move(AAddress)),
      FNamespace(std::move(ANamespace)),
      FOwnTransport(std::move(ATransport)),
      FTransport(*FOwnTransport) {}

std::string ApiServiceSoap::Call(const std::string& AOperation, const std::string& AData) {
  THttpResponse response =
      FTransport.Post(FAddress, SoapContentType(FNamespace, AOperation),
                      BuildSoapRequest(FNamespace, AOperation, AData), ResendOf(AOperation));
  TSoapAnswer answer =
      ParseSoapAnswer(response.Body, AOperation, ContentTypeCharset(response.ContentType));
  response.Body = std::string();
  // Only the request's own refusal says it was not carried out; a failure of the gateway
  // itself may come after the work was done.
  if (answer.IsFault)
    throw TGatewayError("Ağ geçidi " + AOperation + " çağrısını SOAP hatasıyla reddetti: " +
                            (answer.FaultText.empty() ? "(açıklama yok)" : answer.FaultText),
                        answer.IsSenderFault ? TGatewayFailure::gfRefused
                                             : TGatewayFailure::gfInDoubt);
  if (response.Status < 200 || response.Status > 299)
    throw TGatewayError("Ağ geçidi " + AOperation + " çağrısına HTTP " +
                            std::to_string(response.Status) + " durumuyla yanıt verdi",
                        response.Status >= 400 && response.Status <= 499
                            ? TGatewayFailure::gfRefused
                            : TGatewayFailure::gfInDoubt);
  if (!answer.IsEnvelope)
    throw TGatewayError("Ağ geçidinin " + AOperation + " yanıtı bir SOAP zarfı değil");
  return std::move(answer.Result);
}

std::unique_ptr<ApiServiceSoap> BindApiService(const std::string& AAddress,
                                               const TGatewaySettings& AGateway) {
  TCurlOptions options;
  options.ConnectTimeout = AGateway.BaglantiZamanAsimi;
  options.TotalTimeout = AGateway.ZamanAsimi;
  options.MaxAnswerBytes = MaxAnswerBytes(AGateway);
  return std::make_unique<ApiServiceSoap>(AAddress, AGateway.Namespace, MakeCurlTransport(options));
}

bool LoginAndSendSMS(ApiServiceSoap& AService, const std::string& AUserName,
                     const std::string& APassword, const std::string& ACampaignGroup,
                     const std::string& AJobId, TSendSMS& ASendSMS, TSendSMSResponse& AResponse) {
  return Exchange(AService, AUserName, APassword, [&](const std::string& AToken) {
    ASendSMS.SetToken(AToken);
    ASendSMS.SetJobId(AJobId);
    ASendSMS.SetCampaignGroup(ACampaignGroup);
    AResponse.LoadFromString(AService.SendBulkSMS(ASendSMS.AsString()));
  });
}

bool LoginAndGetReport(ApiServiceSoap& AService, const std::string& AUserName,
                       const std::string& APassword, const std::string& AJobId,
                       TGetReport& AGetReport, TReportResponse& AResponse) {
  return Exchange(AService, AUserName, APassword, [&](const std::string& AToken) {
    AGetReport.SetToken(AToken);
    AGetReport.SetJobId(AJobId);
    AResponse.LoadFromString(AService.Report(AGetReport.AsString()));
  });
}

}  // namespace nvq
