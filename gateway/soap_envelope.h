// SOAP 1.2 envelopes of a document/wrapped service: the request body holds the operation
// element (in the service namespace) with its one parameter "data"; the answer body holds
// "<operation>Response" with "<operation>Result", or a Fault.
#pragma once

#include <string>

namespace nvq {

// The request envelope carrying AData as the text of the parameter element.
std::string BuildSoapRequest(const std::string& ANamespace, const std::string& AOperation,
                             const std::string& AData);

// The Content-Type that carries the action in SOAP 1.2 (there is no SOAPAction header):
// application/soap+xml; charset="utf-8";action="<namespace><operation>".
std::string SoapContentType(const std::string& ANamespace, const std::string& AOperation);

struct TSoapAnswer {
  bool IsEnvelope = false;  // the body is a SOAP envelope with a Body
  bool IsFault = false;
  bool IsSenderFault = false;  // the fault's code says the request itself was refused
  std::string FaultText;    // Reason/Text of a fault (its Code/Value when it has no reason)
  std::string Result;       // text of <operation>Result; "" when that element is missing
};

// Reads an answer body whose encoding a byte-order mark or declaration gives, else
// AHttpCharset (the charset of the answer's Content-Type, "" for none), else UTF-8. Elements
// are matched by local name, so any namespace prefix works. Never throws for any input; a
// body that is not an envelope (or does not fit its encoding) gives IsEnvelope false.
TSoapAnswer ParseSoapAnswer(const std::string& ABody, const std::string& AOperation,
                            const std::string& AHttpCharset = "");

}  // namespace nvq
