// Lenient XML reading for the gateway's answers (and other documents from outside).
#include "gateway/xml_reading.h"

#include <exception>
#include <limits>

#include "platform/xml_encoding.h"
#include "platform/text.h"

namespace nvq {

namespace {

// Turns XML bytes into a pugixml tree and reads typed values out of it. ParseXmlText and
// ParseXmlBody differ in how they obtain UTF-8; both end in ParseUtf8, which also demands a root
// element. The ReadChild functions look a child up by name and pass it on, possibly as an empty
// node, to the ReadElement functions, which answer an empty node with false. TChildElements offers
// the same lookup for items with several fields.
bool ParseUtf8(const std::string& AText, pugi::xml_document& ADocument) {
  // parse_default leaves out parse_doctype: a DTD is skipped, never read, and no entity
  // beyond the five predefined ones and character references is expanded.
  const pugi::xml_parse_result result =
      ADocument.load_buffer(AText.data(), AText.size(), pugi::parse_default, pugi::encoding_utf8);
  return result && ADocument.document_element();
}

}  // namespace

bool ParseXmlText(const std::string& AText, pugi::xml_document& ADocument) {
  std::string text;
  TXmlSource source;
  source.CarriedAsText = true;
  try {
    text = XmlToUtf8(AText, source);
  } catch (const std::exception&) {
    // A failed conversion returns before ParseUtf8, so ADocument keeps its earlier content; a
    // failed parse has already replaced it.
    return false;
  }
  // load_buffer copies its input, so the tree stays valid after the local text is gone.
  return ParseUtf8(text, ADocument);
}

bool ParseXmlBody(const std::string& ABytes, const std::string& AHttpCharset,
                  pugi::xml_document& ADocument) {
  std::string text;
  try {
    text = XmlBodyToUtf8(ABytes, AHttpCharset);
  } catch (const std::exception&) {
    return false;
  }
  return ParseUtf8(text, ADocument);
}

std::string ElementText(const pugi::xml_node& AElement) {
  std::string text;
  // Text that is only blanks gives "", since parse_default keeps no whitespace-only text nodes;
  // blanks inside CDATA are kept.
  for (pugi::xml_node piece = AElement.first_child(); piece; piece = piece.next_sibling())
    if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) text += piece.value();
  return text;
}

pugi::xml_node FindChildNoCase(const pugi::xml_node& AParent, std::string_view AName) {
  for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && EqualsNoCase(child.name(), AName)) return child;
  return {};
}

// The stored names are views into the document's memory, so the object must not outlive the tree
// or a new parse into the same document.
TChildElements::TChildElements(const pugi::xml_node& AParent) {
  // Eight places cover the seven fields of a report line without reallocation; more children
  // simply make the vector grow.
  FElements.reserve(8);
  for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) FElements.emplace_back(child.name(), child);
}

pugi::xml_node TChildElements::Find(std::string_view AName) const {
  // Searches in document order, so of two children with the same name the first wins.
  for (const auto& [name, element] : FElements)
    if (EqualsNoCase(name, AName)) return element;
  return {};
}

bool ReadElementText(const pugi::xml_node& AElement, std::string& AValue) {
  if (!AElement) return false;
  AValue = ElementText(AElement);
  return true;
}

bool ReadElementInt32(const pugi::xml_node& AElement, int32_t& AValue) {
  std::string text;
  // Parsed as 64 bits first so the range can be checked: 3000000000 is above 2147483647 and gives
  // false instead of wrapping to a negative number.
  long long value = 0;
  if (!ReadElementText(AElement, text) || !ParseInt64(text, value) ||
      value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return false;
  AValue = static_cast<int32_t>(value);
  return true;
}

bool ReadElementInt64(const pugi::xml_node& AElement, int64_t& AValue) {
  std::string text;
  long long value = 0;
  if (!ReadElementText(AElement, text) || !ParseInt64(text, value)) return false;
  AValue = value;
  return true;
}

// Each call searches from the first child again, so the order of the elements in the document does
// not matter to callers.
bool ReadChildText(const pugi::xml_node& AParent, std::string_view AName, std::string& AValue) {
  return ReadElementText(FindChildNoCase(AParent, AName), AValue);
}

bool ReadChildInt32(const pugi::xml_node& AParent, std::string_view AName, int32_t& AValue) {
  return ReadElementInt32(FindChildNoCase(AParent, AName), AValue);
}

bool ReadChildInt64(const pugi::xml_node& AParent, std::string_view AName, int64_t& AValue) {
  return ReadElementInt64(FindChildNoCase(AParent, AName), AValue);
}

}  // namespace nvq
