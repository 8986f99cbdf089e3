// The in-process stand-in and the intercepting transport.
#include "tests/support/sim_transport.h"

#include <libxml/parser.h>

#include "gateway/gateway_error.h"
#include "gateway/gateway_settings.h"
#include "tools/gateway_sim/sim_soap.h"
#include "tools/gateway_sim/sim_state.h"

namespace nvq::test {

// Answers gateway posts inside the process and lets tests interfere with them. A client's call
// enters TInterceptingTransport::Post, which hands the operation name and a forwarding function to
// OnCall; forwarding reaches the target, where TSimTransport passes the request to the simulator's
// SOAP handler. The simulator state lives as long as its transport, so later calls see what
// earlier ones left. The handler factories differ in whether they forward before they throw or
// act.
TSimTransport::TSimTransport(const std::vector<std::string>& AOptions) {
  xmlInitParser();
  FState = std::make_unique<sim::TSimState>(sim::ParseSimOptions(AOptions));
}

// Defined here because the header only declares TSimState, and unique_ptr needs the complete type
// to delete it.
TSimTransport::~TSimTransport() = default;

THttpResponse TSimTransport::Post(const std::string& AUrl, const std::string& AContentType,
                                  const std::string& ABody, TResend) {
  sim::TSimCall call;
  const size_t scheme = AUrl.find("://");
  const size_t path = AUrl.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  call.Target = path == std::string::npos ? "/" : AUrl.substr(path);
  call.ContentType = AContentType;
  call.Body = ABody;
  const sim::TSimAnswer answer = sim::HandleSoapCall(*FState, call);
  THttpResponse response{answer.Status, answer.ContentType, answer.Body};
  if (answer.PaddingBytes > 0) {
    // The spaces go inside the Body element, so the answer grows but stays well-formed XML.
    const size_t cut = response.Body.rfind("</soap:Body>");
    response.Body.insert(cut, std::string(answer.PaddingBytes, ' '));
  }
  return response;
}

SimState TSimTransport::State() const { return ParseSimState(FState->StateXml()); }

void TSimTransport::Misbehave(const std::vector<std::string>& AFlags) {
  // Flags are gathered in a local first, so an unknown one throws while the old set is still in
  // force.
  sim::TMisbehaviour misbehaviour;
  for (const std::string& flag : AFlags)
    if (!misbehaviour.Add(flag)) throw std::invalid_argument("not a misbehaviour: " + flag);
  FState->SetMisbehaviour(std::move(misbehaviour));
}

std::string OperationOf(const std::string& AContentType) {
  const size_t action = AContentType.find("action=\"");
  // 8 is the length of action=" and so leads to the first character of the value. A missing action
  // is caught by the next test.
  const size_t end = AContentType.find('"', action + 8);
  if (action == std::string::npos || end == std::string::npos) return "";
  const std::string uri = AContentType.substr(action + 8, end - action - 8);
  // The action "urn:a/b/Send" gives "Send"; without a slash, npos + 1 is 0 and the whole value is
  // returned.
  return uri.substr(uri.find_last_of('/') + 1);
}

THttpResponse TInterceptingTransport::Post(const std::string& AUrl, const std::string& AContentType,
                                           const std::string& ABody, TResend AResend) {
  // Captures Post's arguments by reference, so a handler may call it only until Post returns.
  const TForward forward = [&] {
    return THttpTransportWrapper::Post(AUrl, AContentType, ABody, AResend);
  };
  return OnCall ? OnCall(OperationOf(AContentType), forward) : forward();
}

TInterceptingTransport::THandler LoseAnswer(const std::string& AOperation, const std::string& AText) {
  return [=](const std::string& AOp, const TInterceptingTransport::TForward& AForward) {
    THttpResponse response = AForward();
    if (AOp == AOperation) throw TGatewayError(AText, TGatewayFailure::gfInDoubt);
    return response;
  };
}

TInterceptingTransport::THandler NeverSent(const std::string& AOperation) {
  return [=](const std::string& AOp, const TInterceptingTransport::TForward& AForward) {
    // Throws without forwarding, so the target sees nothing of this call.
    if (AOp == AOperation)
      throw TGatewayError("Ağ geçidi bağlantı hatası (HTTP POST): Connection refused",
                          TGatewayFailure::gfNotSent);
    return AForward();
  };
}

TInterceptingTransport::THandler AfterCall(const std::string& AOperation, std::function<void()> AAfter) {
  return [=](const std::string& AOp, const TInterceptingTransport::TForward& AForward) {
    // If forwarding throws, AAfter does not run.
    THttpResponse response = AForward();
    if (AOp == AOperation) AAfter();
    return response;
  };
}

std::unique_ptr<ApiServiceSoap> ClientOver(THttpTransport& ATransport) {
  // Default settings suffice: TSimTransport uses only the path of the URL and contacts no host.
  const TGatewaySettings settings;
  return std::make_unique<ApiServiceSoap>(EndpointUrl(settings), settings.Namespace, ATransport);
}

}  // namespace nvq::test
