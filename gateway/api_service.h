// The gateway's SOAP service as the system sees it (ApiServiceSoap), bound by URL, and the
// two exchanges the rest of the system uses: log in and send, log in and ask for reports.
// Every exchange binds a fresh client and logs in afresh; a token serves exactly one call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gateway/gateway_settings.h"
#include "gateway/http_transport.h"
#include "gateway/xml_documents.h"

namespace nvq {

// One operation per service operation: takes the document "data", returns the text of the
// operation's result element ("" when the answer lacks it). Throws TGatewayError when the
// gateway cannot be reached or does not answer in time, answers with an HTTP error status
// or a SOAP fault (its text is in the message), or answers with something that is no envelope
// (or longer than the answer limit). The error says whether the request may have been carried
// out: an HTTP 4xx status and a sender fault are refusals (gfRefused), a request that never
// left is gfNotSent, everything else gfInDoubt.
class ApiServiceSoap {
 public:
  ApiServiceSoap(std::string AAddress, std::string ANamespace,
                 std::unique_ptr<THttpTransport> ATransport);

  std::string ApiLogin(const std::string& AData) { return Call("ApiLogin", AData); }
  std::string SendBulkSMS(const std::string& AData) { return Call("SendBulkSMS", AData); }
  std::string SendOtpSMS(const std::string& AData) { return Call("SendOtpSMS", AData); }
  std::string CancelSMS(const std::string& AData) { return Call("CancelSMS", AData); }
  std::string SendWap(const std::string& AData) { return Call("SendWap", AData); }
  std::string SendEML(const std::string& AData) { return Call("SendEML", AData); }
  std::string Report(const std::string& AData) { return Call("Report", AData); }

 private:
  std::string Call(const std::string& AOperation, const std::string& AData);

  std::string FAddress;
  std::string FNamespace;
  std::unique_ptr<THttpTransport> FTransport;
};

// A new client posting to AAddress (the full URL, query included) with the namespace,
// time-outs and answer limit of AGateway, over libcurl.
std::unique_ptr<ApiServiceSoap> BindApiService(const std::string& AAddress,
                                               const TGatewaySettings& AGateway);

// Logs in with AUserName/APassword; when the login's RTCD is not negative, calls ABeforeSend
// (when given), fills the token, AJobId and ACampaignGroup into ASendSMS, sends it and reads
// the answer into AResponse. False when the login was refused (nothing sent, AResponse
// untouched). True says only that the send call was made: the caller judges the answer's own
// codes. Throws TGatewayError as ApiServiceSoap does, gfNotSent for any failure of the login
// call; the text never holds the password or the token, raw or escaped. What ABeforeSend
// throws ends the exchange with nothing sent and reaches the caller as it is.
bool LoginAndSendSMS(const TGatewaySettings& AGateway, const std::string& AUserName,
                     const std::string& APassword, const std::string& ACampaignGroup,
                     const std::string& AJobId, TSendSMS& ASendSMS, TSendSMSResponse& AResponse,
                     const std::function<void()>& ABeforeSend = nullptr);

// The same for a report request: fills token and AJobId into AGetReport, calls Report and
// reads the answer into AResponse.
bool LoginAndGetReport(const TGatewaySettings& AGateway, const std::string& AUserName,
                       const std::string& APassword, const std::string& AJobId,
                       TGetReport& AGetReport, TReportResponse& AResponse);

}  // namespace nvq
