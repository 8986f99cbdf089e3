// Compact document writer for the gateway's requests.
#include "gateway/xml_writer.h"

#include "platform/text.h"

namespace nvq {

std::string WithoutXmlForbiddenChars(std::string_view AText) {
  std::string text;
  text.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(AText[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (c == 0xEF && i + 2 < AText.size() && static_cast<unsigned char>(AText[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(AText[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    text += static_cast<char>(c);
  }
  return text;
}

TXmlWriter::TXmlWriter(std::string_view ARoot) {
  FText = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  OpenElement(ARoot);
}

void TXmlWriter::Element(std::string_view AName, std::string_view AValue) {
  const std::string value = WithoutXmlForbiddenChars(AValue);
  FText += '<';
  FText += AName;
  if (value.empty()) {
    FText += "/>";
    return;
  }
  FText += '>';
  FText += EscapeXmlText(value);
  FText += "</";
  FText += AName;
  FText += '>';
}

void TXmlWriter::OpenElement(std::string_view AName) {
  FText += '<';
  FText += AName;
  FText += '>';
  FOpen.push_back({std::string(AName), FText.size()});
}

void TXmlWriter::CloseElement() {
  const TOpen open = std::move(FOpen.back());
  FOpen.pop_back();
  if (FText.size() == open.End) {
    FText.back() = '/';
    FText += '>';
    return;
  }
  FText += "</";
  FText += open.Name;
  FText += '>';
}

std::string TXmlWriter::Finish() {
  while (!FOpen.empty()) CloseElement();
  return std::move(FText);
}

}  // namespace nvq
