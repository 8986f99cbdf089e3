// Compact document writer for the gateway's requests.
#include "gateway/xml_writer.h"

#include "platform/text.h"
#include "platform/utf8.h"

namespace nvq {

std::string WithoutXmlForbiddenChars(std::string_view AText) {
  std::string text;
  text.reserve(AText.size());
  size_t kept = 0;  // where the run of characters kept so far begins
  size_t pos = 0;
  while (pos < AText.size()) {
    const auto byte = static_cast<unsigned char>(AText[pos]);
    if (byte >= 0x20 && byte < 0x80) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char32_t c = DecodeUtf8(AText, pos);
    // Bytes that are no character pass as they are: such rows never reach a request.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
      text.append(AText.substr(kept, start - kept));
      kept = pos;
    }
  }
  text.append(AText.substr(kept));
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
  FNesting.Open(FText, AName);
}

void TXmlWriter::CloseElement() {
  FNesting.Close(FText);
}

std::string TXmlWriter::Finish() {
  FNesting.CloseAll(FText);
  return std::move(FText);
}

}  // namespace nvq
