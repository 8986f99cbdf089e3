// Building and reading SOAP 1.2 envelopes with pugixml.
#include "gateway/soap_envelope.h"

#include <cstring>

#include "gateway/xml_reading.h"
#include "platform/text.h"

namespace nvq {
namespace {

std::string_view LocalName(const char* AName) {
  const char* colon = std::strrchr(AName, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(AName);
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& AParent, std::string_view AName) {
  for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && LocalName(child.name()) == AName) return child;
  return {};
}

std::string FaultText(const pugi::xml_node& AFault) {
  const pugi::xml_node reason = ChildByLocalName(ChildByLocalName(AFault, "Reason"), "Text");
  std::string text = Trim(nvq::ElementText(reason));
  if (text.empty())
    text = Trim(nvq::ElementText(ChildByLocalName(ChildByLocalName(AFault, "Code"), "Value")));
  return text;
}

// SOAP 1.2 "Sender" (SOAP 1.1 "Client"): the request was refused as it stands, not carried
// out. Any other code may come after the work was done.
bool IsSenderFault(const pugi::xml_node& AFault) {
  const std::string code =
      Trim(nvq::ElementText(ChildByLocalName(ChildByLocalName(AFault, "Code"), "Value")));
  const std::string_view value = LocalName(code.c_str());
  return value == "Sender" || value == "Client";
}

// The document's text as element content. A CR is written as a character reference: a
// receiving parser would otherwise fold the declaration's CR LF into LF.
std::string DataText(const std::string& AText) {
  std::string text = EscapeXmlText(AText);
  for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at))
    text.replace(at, 1, "&#13;");
  return text;
}

}  // namespace

std::string BuildSoapRequest(const std::string& ANamespace, const std::string& AOperation,
                             const std::string& AData) {
  std::string envelope;
  envelope.reserve(AData.size() + AData.size() / 4 + 512);
  envelope +=
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><";
  envelope += AOperation;
  envelope += " xmlns=\"";
  envelope += EscapeXmlText(ANamespace);
  envelope += "\"><data>";
  envelope += DataText(AData);
  envelope += "</data></";
  envelope += AOperation;
  envelope += "></soap12:Body></soap12:Envelope>";
  return envelope;
}

std::string SoapContentType(const std::string& ANamespace, const std::string& AOperation) {
  return "application/soap+xml; charset=\"utf-8\";action=\"" + ANamespace + AOperation + "\"";
}

TSoapAnswer ParseSoapAnswer(const std::string& ABody, const std::string& AOperation,
                            const std::string& AHttpCharset) {
  TSoapAnswer answer;
  pugi::xml_document document;
  if (!ParseXmlBody(ABody, AHttpCharset, document)) return answer;
  const pugi::xml_node envelope = document.document_element();
  const pugi::xml_node body = ChildByLocalName(envelope, "Body");
  if (LocalName(envelope.name()) != "Envelope" || !body) return answer;
  answer.IsEnvelope = true;
  if (const pugi::xml_node fault = ChildByLocalName(body, "Fault")) {
    answer.IsFault = true;
    answer.IsSenderFault = IsSenderFault(fault);
    answer.FaultText = FaultText(fault);
    return answer;
  }
  const pugi::xml_node result =
      ChildByLocalName(ChildByLocalName(body, AOperation + "Response"), AOperation + "Result");
  // A long result may arrive split into text and CDATA pieces.
  answer.Result = nvq::ElementText(result);
  return answer;
}

}  // namespace nvq
