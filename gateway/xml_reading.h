// Reading XML text safely and leniently: documents that declare an 8-bit encoding are
// converted to UTF-8 first, no DTD or external entity is ever processed, and element
// names are matched without regard to ASCII letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace nvq {

// Parses the text into ADocument. Text whose declaration names an encoding other than a
// Unicode one (windows-1254, ISO-8859-9 ...) and that is not already valid UTF-8 is converted
// from that encoding first. False when the text cannot be converted or is not a well-formed
// document with an element. Never throws for any input.
bool ParseXmlText(const std::string& AText, pugi::xml_document& ADocument);
// The same for a body that arrived over HTTP: a byte-order mark or the declaration decides
// its encoding, else AHttpCharset (the Content-Type's charset, "" for none), else UTF-8; bytes
// that do not fit it make the body unreadable (false).
bool ParseXmlBody(const std::string& ABytes, const std::string& AHttpCharset,
                  pugi::xml_document& ADocument);

// The whole text of an element: all of its text and CDATA pieces joined, so a comment or a
// split CDATA section in the middle does not cut it. Child elements are not looked into.
std::string ElementText(const pugi::xml_node& AElement);

// The first child element of AParent whose name equals AName without regard to ASCII case;
// an empty node when there is none.
pugi::xml_node FindChildNoCase(const pugi::xml_node& AParent, std::string_view AName);

// The child elements of one element, gathered in one pass, so that reading the many fields of
// an item does not walk its children once per field. Find gives what FindChildNoCase gives.
class TChildElements {
 public:
  explicit TChildElements(const pugi::xml_node& AParent);
  pugi::xml_node Find(std::string_view AName) const;

 private:
  std::vector<std::pair<std::string_view, pugi::xml_node>> FElements;
};

// The whole text of an element (ElementText) with entities resolved ("" for an element
// without text). False, and AValue untouched, for an empty node (no such element).
bool ReadElementText(const pugi::xml_node& AElement, std::string& AValue);
// The element's text read as a decimal 32-bit integer (optional sign, digits only).
// False, and AValue untouched, when the element is missing or its text is no such integer.
bool ReadElementInt32(const pugi::xml_node& AElement, int32_t& AValue);
// The same for a 64-bit integer (the gateway's message ids).
bool ReadElementInt64(const pugi::xml_node& AElement, int64_t& AValue);

// The same, for the child of AParent named AName (FindChildNoCase).
bool ReadChildText(const pugi::xml_node& AParent, std::string_view AName, std::string& AValue);
bool ReadChildInt32(const pugi::xml_node& AParent, std::string_view AName, int32_t& AValue);
bool ReadChildInt64(const pugi::xml_node& AParent, std::string_view AName, int64_t& AValue);

}  // namespace nvq
