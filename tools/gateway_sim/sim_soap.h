// The stand-in's SOAP 1.2 side: checks and unwraps a call, hands the document to TSimState,
// wraps the answer (or a fault), and applies the HTTP-level misbehaviours. Also writes the
// service description served on GET ?WSDL.
#pragma once

#include <string>

#include "tools/gateway_sim/sim_state.h"

namespace nvq::sim {

constexpr const char* kServicePath = "/Quendrix/4.4/API/ApiService.asmx";

struct TSimAnswer {
  int Status = 200;
  std::string ContentType = "application/soap+xml; charset=utf-8";
  std::string Body;
  // Blanks to stream inside the envelope's Body, before its end tag (--huge-answer).
  size_t PaddingBytes = 0;
  // The call was carried out, but its connection is to be closed with no answer (--hang-up).
  bool HangUp = false;
};

struct TSimCall {
  std::string Target;  // path and query as received
  std::string ContentType;
  bool HasSoapAction = false;
  std::string SoapAction;
  std::string Body;
  // Whether an earlier request came over the same connection.
  bool KeptConnection = false;
};

TSimAnswer HandleSoapCall(TSimState& AState, const TSimCall& ACall);

// WSDL 1.1 of the service (ApiService, port ApiServiceSoap12 at ALocation) with all seven
// operations, document/literal wrapped, every parameter and result an optional string.
std::string WsdlText(const std::string& ANamespace, const std::string& ALocation);

}  // namespace nvq::sim
