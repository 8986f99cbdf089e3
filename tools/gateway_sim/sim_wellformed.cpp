// Well-formedness by libxml2: no network, no entity substitution, no DTD loaded, no tree built.
#include "tools/gateway_sim/sim_wellformed.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>

namespace nvq::sim {
namespace {

// Keeps the first error of a parse instead of printing it.
void KeepFirstError(void* AFirst, xmlErrorPtr AError) {
  std::string& first = *static_cast<std::string*>(AFirst);
  if (!first.empty() || !AError || AError->level < XML_ERR_ERROR) return;
  std::string message = AError->message ? AError->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  first = "line " + std::to_string(AError->line) + ": " + message;
}

// The parser's only listener: notes a document type declaration. Everything else the parser
// checks by itself, so no element, text or reference is handed on and no tree is built.
void NoteDocumentType(void* AContext, const xmlChar*, const xmlChar*, const xmlChar*) {
  *static_cast<bool*>(static_cast<xmlParserCtxtPtr>(AContext)->_private) = true;
}

}  // namespace

std::string XmlWellFormedError(const std::string& AText, bool AForceUtf8) {
  if (AText.size() > INT_MAX) return "document too large";
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                        &xmlFreeParserCtxt);
  if (!context) return "out of memory";
  // A SAX2 handler (namespaces are checked) that builds nothing; reading keeps it.
  xmlSAXHandler listener{};
  listener.initialized = XML_SAX2_MAGIC;
  listener.internalSubset = &NoteDocumentType;
  *context->sax = listener;
  bool hasDtd = false;
  context->_private = &hasDtd;
  std::string first;
  xmlSetStructuredErrorFunc(&first, &KeepFirstError);
  // What is left of a document (entity declarations the parser keeps for itself) is freed.
  const xmlDocPtr kept = xmlCtxtReadMemory(
      context.get(), AText.data(), static_cast<int>(AText.size()), nullptr,
      AForceUtf8 ? "UTF-8" : nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (kept) xmlFreeDoc(kept);
  if (!context->wellFormed || !context->nsWellFormed) return first.empty() ? "not well-formed" : first;
  // SOAP messages carry no document type declaration.
  if (hasDtd) return "a document type declaration is not allowed";
  return "";
}

}  // namespace nvq::sim
