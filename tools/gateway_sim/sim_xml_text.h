// XmlText: a document of the stand-in as the text it sends, written straight into a string
// (a stream would copy every answer once more).
#pragma once

#include <string>

#include <pugixml.hpp>

namespace nvq::sim {

// AIndent "" writes the document compact (pugixml's raw format); else indented by it.
std::string XmlText(const pugi::xml_document& ADocument, const char* AIndent = "");

}  // namespace nvq::sim
