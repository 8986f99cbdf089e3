// SOAP 1.2 envelopes, faults and the service description of the stand-in.
#include "tools/gateway_sim/sim_soap.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <pugixml.hpp>

#include "platform/code_page.h"
#include "platform/text.h"
#include "tools/gateway_sim/sim_wellformed.h"
#include "tools/gateway_sim/sim_xml_text.h"

namespace nvq::sim {
namespace {

// Answers one SOAP call at a time and writes the service description. HandleSoapCall runs
// HandleUtf8, which checks the request from the outside in (HTTP headers, envelope, operation,
// action), passes the inner document to TSimState and wraps the returned text, then lets Encoded
// change the charset as the last step. Misbehaviours take effect at two points: those that stand
// for a call not carried out return before TSimState is asked to act, the others alter the answer
// afterwards. The order of the steps is therefore part of the behaviour. WsdlText is independent
// of this path and shares only the list of operations with it.
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const kAllOperations[] = {"ApiLogin", "SendBulkSMS", "SendOtpSMS", "CancelSMS",
                                      "SendWap",  "SendEML",     "Report"};

// "soap:Body" gives "Body", and a name without a prefix is returned whole. Callers can then accept
// whatever prefix a client chose and check the namespace separately where it matters.
std::string LocalName(const char* AName) {
  const char* colon = std::strrchr(AName, ':');
  return colon ? colon + 1 : AName;
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& AParent, const std::string& AName) {
  for (pugi::xml_node child : AParent.children())
    if (child.type() == pugi::node_element && LocalName(child.name()) == AName) return child;
  // An empty node rather than an error. pugixml lets callers go on using it: it has no children
  // and its text is "", so lookups can be chained without a test after each.
  return {};
}

// The namespace URI of an element, resolved through the xmlns attributes of its ancestors.
std::string NamespaceOf(const pugi::xml_node& AElement) {
  const std::string name = AElement.name();
  const size_t colon = name.find(':');
  // "a:Envelope" is looked up as "xmlns:a", a name without a prefix as plain "xmlns", the default
  // namespace.
  const std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
  // The search starts at the element itself and goes outwards, so the nearest declaration wins, as
  // XML scoping demands.
  for (pugi::xml_node node = AElement; node; node = node.parent())
    if (const pugi::xml_attribute found = node.attribute(attribute.c_str())) return found.value();
  return "";
}

// The action parameter of a SOAP 1.2 Content-Type; "" when there is none.
std::string ActionOf(const std::string& AContentType) {
  const std::string lower = ToLowerAscii(AContentType);
  // The position is found in the lowercased copy but the value is cut from the original, since the
  // action is compared with its case intact. The 7 is the length of "action=".
  const size_t at = lower.find("action=");
  if (at == std::string::npos) return "";
  std::string value = AContentType.substr(at + 7);
  // A quoted value ends at the next quote and may contain semicolons. An unquoted one ends at the
  // next semicolon, or at the end of the header.
  if (!value.empty() && value[0] == '"') {
    const size_t close = value.find('"', 1);
    return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return Trim(value.substr(0, value.find(';')));
}

// Builds the part common to faults and results and returns the empty Body for the caller to fill.
// The returned node is a handle into ADocument, which must outlive it.
pugi::xml_node StartEnvelope(pugi::xml_document& ADocument) {
  pugi::xml_node declaration = ADocument.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node envelope = ADocument.append_child("soap:Envelope");
  envelope.append_attribute("xmlns:soap") = kSoap12;
  envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  return envelope.append_child("soap:Body");
}

// ASender: the caller's fault (400, soap:Sender) or the service's (500, soap:Receiver).
TSimAnswer Fault(bool ASender, const std::string& AReason) {
  pugi::xml_document document;
  pugi::xml_node fault = StartEnvelope(document).append_child("soap:Fault");
  fault.append_child("soap:Code").append_child("soap:Value").text().set(ASender ? "soap:Sender" : "soap:Receiver");
  pugi::xml_node text = fault.append_child("soap:Reason").append_child("soap:Text");
  text.append_attribute("xml:lang") = "en";
  // text().set stores plain text and pugixml escapes it on output. That lets --echo-fault put a
  // whole XML document into the reason without breaking the envelope.
  text.text().set(AReason.c_str());
  return {ASender ? 400 : 500, "application/soap+xml; charset=utf-8", XmlText(document)};
}

TSimAnswer Result(const std::string& ANamespace, const std::string& AOperation,
                  const std::string& ADocument, bool AWithResult) {
  pugi::xml_document document;
  pugi::xml_node response = StartEnvelope(document).append_child((AOperation + "Response").c_str());
  response.append_attribute("xmlns") = ANamespace.c_str();
  // ADocument goes in as text, not as child elements, so its angle brackets are escaped. This also
  // lets a document cut by --malformed travel inside an envelope that is itself well-formed.
  if (AWithResult) response.append_child((AOperation + "Result").c_str()).text().set(ADocument.c_str());
  return {200, "application/soap+xml; charset=utf-8", XmlText(document)};
}

// --answer-charset: the answer in that charset, without its declaration, so that only the
// HTTP Content-Type names it. UTF-16 is written little-endian without a byte-order mark.
TSimAnswer Encoded(const std::string& ACharset, TSimAnswer AAnswer) {
  // The plain text answers (415 and the bare 500) are left as they are; only SOAP bodies are
  // converted.
  if (ACharset.empty() || AAnswer.ContentType.rfind("application/soap+xml", 0) != 0) return AAnswer;
  std::string body = AAnswer.Body;
  // The declaration names utf-8, which would contradict the new charset. The 2 skips the closing
  // "?>" itself.
  if (body.rfind("<?xml", 0) == 0) body.erase(0, body.find("?>") + 2);
  const std::string target = ToLowerAscii(ACharset) == "utf-16" ? "UTF-16LE" : ACharset;
  // If the conversion yields nothing, the UTF-8 answer goes out unchanged, declaration removal
  // included, because the work was done on a copy. Body and ContentType change together so that
  // the header always matches the bytes, while padding and hang-up settings are kept.
  if (const auto converted = ConvertCharset(body, "UTF-8", target)) {
    AAnswer.Body = *converted;
    AAnswer.ContentType = "application/soap+xml; charset=" + ACharset;
  }
  return AAnswer;
}

TSimAnswer HandleUtf8(TSimState& AState, const TSimCall& ACall) {
  // The type is matched as a lowercased prefix, so parameters such as charset and action may
  // follow it.
  if (ToLowerAscii(ACall.ContentType).rfind("application/soap+xml", 0) != 0)
    return {415, "text/plain; charset=utf-8",
            "This service speaks SOAP 1.2: the Content-Type must be application/soap+xml.\n"};
  if (ACall.HasSoapAction)
    return Fault(true, "SOAP 1.2 carries the action in the Content-Type; a SOAPAction header is "
                       "not accepted.");
  // Runs before pugixml sees the body, because pugixml is a lenient parser and accepts input that
  // XML 1.0 forbids.
  if (const std::string error = XmlWellFormedError(ACall.Body, false); !error.empty())
    return Fault(true, "The request is not well-formed XML 1.0: " + error);
  pugi::xml_document envelope;
  if (!envelope.load_buffer(ACall.Body.data(), ACall.Body.size()) ||
      LocalName(envelope.document_element().name()) != "Envelope" ||
      NamespaceOf(envelope.document_element()) != kSoap12)
    return Fault(true, "The request is not a SOAP 1.2 envelope.");
  pugi::xml_node call;
  // Takes the first element in the Body, passing over any other kind of node. A missing Body has
  // no children and so ends in the same fault as an empty one.
  for (pugi::xml_node child : ChildByLocalName(envelope.document_element(), "Body").children())
    if (child.type() == pugi::node_element) {
      call = child;
      break;
    }
  if (!call) return Fault(true, "The SOAP body holds no operation.");
  const std::string operation = LocalName(call.name());
  const std::string& ns = AState.Options().Namespace;
  // The parser has already undone the escaping, so data is the inner document as the client wrote
  // it, or "" when there is no data element.
  const std::string data = ChildByLocalName(call, "data").child_value();
  // Recorded before the namespace and action checks, so a call refused by them still shows up in
  // the state. Calls refused further up leave no entry.
  AState.Record({operation, ACall.Target, ACall.ContentType, ACall.SoapAction, data,
                 ACall.HasSoapAction});
  if (NamespaceOf(call) != ns)
    return Fault(true, "The operation element is not in the service namespace " + ns + ".");
  const std::string action = ActionOf(ACall.ContentType);
  if (action.empty())
    return Fault(true, "The Content-Type carries no action; SOAP 1.2 names the operation there.");
  // The action must equal namespace plus operation with nothing in between, so a namespace that
  // ends in '/' supplies the separator itself. The comparison is case-sensitive.
  if (action != ns + operation)
    return Fault(true, "The action " + action + " does not match the operation " + operation + ".");

  // One copy serves the rest of this function, so a change of flags during the call, for instance
  // while --delay sleeps, does not affect the checks below.
  const TMisbehaviour misbehaviour = AState.Misbehaviour();
  if (operation != "ApiLogin" && operation != "SendBulkSMS" && operation != "Report") {
    bool known = false;
    for (const char* name : kAllOperations) known = known || operation == name;
    // A listed operation such as CancelSMS gets a 500 Receiver fault, because the call was right
    // but is not served. A name that is not listed gets a 400 Sender fault.
    return Fault(!known, known ? "The stand-in does not carry out " + operation + "."
                               : "Unknown operation " + operation + ".");
  }
  // The next four return before TSimState handles the document, so the login token is not used up
  // and a client may retry with it. If several are set, the first in this order wins.
  if (misbehaviour.Has("http-500", operation))
    return {500, "text/plain; charset=utf-8", "Internal Server Error\n"};
  if (misbehaviour.Has("soap-fault", operation))
    return Fault(false, "Simulated gateway failure in " + operation + ".");
  if (misbehaviour.Has("echo-fault", operation))
    return Fault(false, "Could not carry out " + operation + " with: " + data);
  if (misbehaviour.Has("bad-envelope", operation))
    return {200, "application/soap+xml; charset=utf-8", "this is no envelope <"};
  // The document travels as text; it must be a well-formed document of its own.
  if (const std::string error = XmlWellFormedError(data, true); !error.empty())
    return Fault(true, "The " + operation + " document is not well-formed XML 1.0: " + error);

  // The check above leaves only three operations, so the last branch can only be Report. From here
  // on the call has taken effect, whatever happens to its answer.
  std::string document = operation == "ApiLogin"      ? AState.Login(data)
                         : operation == "SendBulkSMS" ? AState.SendBulkSMS(data)
                                                      : AState.Report(data);
  // Sleeps after the state method has returned and released its lock, so other calls are not held
  // up by a delayed one.
  if (misbehaviour.Has("delay", operation))
    std::this_thread::sleep_for(std::chrono::milliseconds(AState.Options().DelayMs));
  // Cut in half, the document loses at least its closing root tag.
  if (misbehaviour.Has("malformed", operation)) document.resize(document.size() / 2);
  TSimAnswer answer = Result(ns, operation, document, !misbehaviour.Has("no-result", operation));
  // On the first request of a connection the flag has no effect and the answer is normal.
  answer.HangUp = ACall.KeptConnection && misbehaviour.Has("hang-up", operation);
  // Widened before the shift, since 2048 << 20 would already overflow an int. The default of 100
  // gives 104,857,600 bytes; only the number is kept here.
  if (misbehaviour.Has("huge-answer", operation))
    answer.PaddingBytes = static_cast<size_t>(AState.Options().HugeAnswerMb) << 20;
  return answer;
}

}  // namespace

TSimAnswer HandleSoapCall(TSimState& AState, const TSimCall& ACall) {
  return Encoded(AState.Options().AnswerCharset, HandleUtf8(AState, ACall));
}

std::string WsdlText(const std::string& ANamespace, const std::string& ALocation) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node definitions = document.append_child("wsdl:definitions");
  definitions.append_attribute("xmlns:wsdl") = "http://schemas.xmlsoap.org/wsdl/";
  definitions.append_attribute("xmlns:soap12") = "http://schemas.xmlsoap.org/wsdl/soap12/";
  definitions.append_attribute("xmlns:s") = "http://www.w3.org/2001/XMLSchema";
  definitions.append_attribute("xmlns:tns") = ANamespace.c_str();
  definitions.append_attribute("targetNamespace") = ANamespace.c_str();

  pugi::xml_node schema = definitions.append_child("wsdl:types").append_child("s:schema");
  schema.append_attribute("elementFormDefault") = "qualified";
  schema.append_attribute("targetNamespace") = ANamespace.c_str();
  // Declares one wrapper element holding a single optional string. It is called for both the
  // request and the response element of each operation, which keeps the two alike.
  auto element = [&](const std::string& AName, const char* AChild) {
    pugi::xml_node node = schema.append_child("s:element");
    node.append_attribute("name") = AName.c_str();
    pugi::xml_node child = node.append_child("s:complexType").append_child("s:sequence").append_child("s:element");
    child.append_attribute("minOccurs") = "0";
    child.append_attribute("maxOccurs") = "1";
    child.append_attribute("name") = AChild;
    child.append_attribute("type") = "s:string";
  };
  for (const std::string operation : kAllOperations) {
    element(operation, "data");
    element(operation + "Response", (operation + "Result").c_str());
  }
  // Two messages per operation: "ReportSoapIn" refers to the element "tns:Report" and
  // "ReportSoapOut" to "tns:ReportResponse". These names must agree with the schema above and the
  // portType below.
  for (const std::string operation : kAllOperations)
    for (const std::string suffix : {"SoapIn", "SoapOut"}) {
      pugi::xml_node message = definitions.append_child("wsdl:message");
      message.append_attribute("name") = (operation + suffix).c_str();
      pugi::xml_node part = message.append_child("wsdl:part");
      part.append_attribute("name") = "parameters";
      part.append_attribute("element") =
          ("tns:" + operation + (suffix == "SoapIn" ? "" : "Response")).c_str();
    }
  // portType and binding are both created before the loop, so one pass can fill them side by side
  // while each stays in one piece in the output.
  pugi::xml_node portType = definitions.append_child("wsdl:portType");
  portType.append_attribute("name") = "ApiServiceSoap";
  pugi::xml_node binding = definitions.append_child("wsdl:binding");
  binding.append_attribute("name") = "ApiServiceSoap12";
  binding.append_attribute("type") = "tns:ApiServiceSoap";
  pugi::xml_node transport = binding.append_child("soap12:binding");
  transport.append_attribute("transport") = "http://schemas.xmlsoap.org/soap/http";
  for (const std::string operation : kAllOperations) {
    pugi::xml_node abstract = portType.append_child("wsdl:operation");
    abstract.append_attribute("name") = operation.c_str();
    abstract.append_child("wsdl:input").append_attribute("message") = ("tns:" + operation + "SoapIn").c_str();
    abstract.append_child("wsdl:output").append_attribute("message") = ("tns:" + operation + "SoapOut").c_str();
    pugi::xml_node concrete = binding.append_child("wsdl:operation");
    concrete.append_attribute("name") = operation.c_str();
    pugi::xml_node soapOperation = concrete.append_child("soap12:operation");
    // The same string that HandleUtf8 requires as the action, so a client generated from this
    // description passes that check.
    soapOperation.append_attribute("soapAction") = (ANamespace + operation).c_str();
    soapOperation.append_attribute("style") = "document";
    for (const char* direction : {"wsdl:input", "wsdl:output"})
      concrete.append_child(direction).append_child("soap12:body").append_attribute("use") = "literal";
  }
  pugi::xml_node service = definitions.append_child("wsdl:service");
  service.append_attribute("name") = "ApiService";
  pugi::xml_node port = service.append_child("wsdl:port");
  port.append_attribute("name") = "ApiServiceSoap12";
  port.append_attribute("binding") = "tns:ApiServiceSoap12";
  port.append_child("soap12:address").append_attribute("location") = ALocation.c_str();
  return XmlText(document, "  ");
}

}  // namespace nvq::sim
