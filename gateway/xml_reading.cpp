// Lenient XML reading for the gateway's answers (and other documents from outside).
#include "gateway/xml_reading.h"

#include <exception>
#include <limits>

#include "platform/xml_encoding.h"
#include "platform/text.h"

namespace nvq {

bool ParseXmlText(const std::string& AText, pugi::xml_document& ADocument) {
  std::string text;
  try {
    text = XmlToUtf8(AText, {.CarriedAsText = true});
  } catch (const std::exception&) {
    return false;
  }
  // parse_default leaves out parse_doctype: a DTD is skipped, never read, and no entity
  // beyond the five predefined ones and character references is expanded.
  const pugi::xml_parse_result result =
      ADocument.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  return result && ADocument.document_element();
}

pugi::xml_node FindChildNoCase(const pugi::xml_node& AParent, std::string_view AName) {
  for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && EqualsNoCase(child.name(), AName)) return child;
  return {};
}

bool ReadChildText(const pugi::xml_node& AParent, std::string_view AName, std::string& AValue) {
  const pugi::xml_node child = FindChildNoCase(AParent, AName);
  if (!child) return false;
  AValue = child.child_value();
  return true;
}

bool ReadChildInt32(const pugi::xml_node& AParent, std::string_view AName, int32_t& AValue) {
  std::string text;
  long long value = 0;
  if (!ReadChildText(AParent, AName, text) || !ParseInt64(text, value) ||
      value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return false;
  AValue = static_cast<int32_t>(value);
  return true;
}

}  // namespace nvq
