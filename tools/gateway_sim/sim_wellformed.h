// The stand-in's gate for what it is sent: a request must be a well-formed XML 1.0 document
// with well-formed namespaces and no document type declaration, as a standard parser on a
// real gateway demands. pugixml, which reads the request afterwards, accepts far more
// (forbidden characters, references to them, invalid UTF-8, duplicate attributes), so the
// check is made by libxml2.
#pragma once

#include <string>

namespace nvq::sim {

// "" when AText is such a document; else the parser's first complaint, with its line.
// AForceUtf8: the text is characters already (a document carried inside another), so its
// declaration's encoding is not looked at.
std::string XmlWellFormedError(const std::string& AText, bool AForceUtf8);

}  // namespace nvq::sim
