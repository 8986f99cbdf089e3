// Lenient XML reading for the gateway's answers (and other documents from outside).
#include "gateway/xml_reading.h"

#include <limits>
#include <optional>

#include "platform/code_page.h"
#include "platform/text.h"

namespace nvq {
namespace {

bool IsValidUtf8(const std::string& AText) {
  size_t i = 0;
  while (i < AText.size()) {
    const unsigned char lead = static_cast<unsigned char>(AText[i]);
    size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else if (lead >= 0xE0) length = lead <= 0xEF ? 3 : 0;
    else if (lead >= 0xC2) length = 2;
    else if (lead >= 0x80) length = 0;
    if (length == 0 || i + length > AText.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(AText[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The encoding named in the XML declaration, lower case; "" when there is none.
std::string DeclaredEncoding(const std::string& AText) {
  size_t start = AText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (AText.compare(start, 5, "<?xml") != 0) return "";
  const size_t end = AText.find("?>", start);
  if (end == std::string::npos) return "";
  const std::string declaration = AText.substr(start, end - start);
  const size_t name = declaration.find("encoding");
  if (name == std::string::npos) return "";
  size_t quote = declaration.find_first_of("\"'", name);
  if (quote == std::string::npos) return "";
  const size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string::npos) return "";
  return ToLowerAscii(Trim(declaration.substr(quote + 1, close - quote - 1)));
}

bool IsUnicodeName(const std::string& AEncoding) {
  return AEncoding.empty() || AEncoding.rfind("utf", 0) == 0 || AEncoding.rfind("ucs", 0) == 0;
}

}  // namespace

bool ParseXmlText(const std::string& AText, pugi::xml_document& ADocument) {
  // Text handed over from a UTF-8 carrier (a SOAP envelope) is already Unicode whatever its
  // declaration says; only bytes that really are in the 8-bit encoding are converted.
  std::optional<std::string> converted;
  const std::string encoding = DeclaredEncoding(AText);
  if (!IsUnicodeName(encoding) && !IsValidUtf8(AText)) {
    converted = ConvertCharset(AText, encoding, "UTF-8");
    if (!converted) return false;
  }
  const std::string& text = converted ? *converted : AText;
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
