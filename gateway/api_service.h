// The gateway's SOAP service as the system sees it (ApiServiceSoap), bound by URL, and the
// two exchanges the rest of the system uses: log in and send, log in and ask for reports.
// A run makes one ApiServiceSoap and hands it down, so that every call of the run goes over
// one kept connection; each exchange still logs in afresh, since a token serves one call.
#pragma once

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
// left is gfNotSent, everything else gfInDoubt. Only ApiLogin and Report may go a second time
// (TResend::rsOnDeadConnection); a send request never does. Not for two threads at once (its
// transport is not): each worker makes its own.
class ApiServiceSoap {
 public:
  // Posts to AAddress through ATransport, which is not owned and must outlive this object.
  ApiServiceSoap(std::string AAddress, std::string ANamespace, THttpTransport& ATransport);
  // Posts through ATransport, owned.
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
  std::unique_ptr<THttpTransport> FOwnTransport;
  THttpTransport& FTransport;
};

// A client posting to AAddress (the full URL, query included) with the namespace, time-outs
// and answer limit of AGateway, over a libcurl transport of its own.
std::unique_ptr<ApiServiceSoap> BindApiService(const std::string& AAddress,
                                               const TGatewaySettings& AGateway);

// Logs in through AService with AUserName/APassword; when the login's RTCD is not negative,
// fills the token, AJobId and ACampaignGroup into ASendSMS, sends it through the same service
// and reads the answer into AResponse. False when the login was refused (nothing sent,
// AResponse untouched). True says only that the send call was made: the caller judges the
// answer's own codes. Throws TGatewayError as ApiServiceSoap does, gfNotSent for any failure
// of the login call; the text never holds the password or the token, raw or escaped.
bool LoginAndSendSMS(ApiServiceSoap& AService, const std::string& AUserName,
                     const std::string& APassword, const std::string& ACampaignGroup,
                     const std::string& AJobId, TSendSMS& ASendSMS, TSendSMSResponse& AResponse);

// The same for a report request: fills token and AJobId into AGetReport, calls Report and
// reads the answer into AResponse.
bool LoginAndGetReport(ApiServiceSoap& AService, const std::string& AUserName,
                       const std::string& APassword, const std::string& AJobId,
                       TGetReport& AGetReport, TReportResponse& AResponse);

}  // namespace nvq
