// Compact document writer for the gateway's requests.
#include "gateway/xml_writer.h"

#include "platform/text.h"

namespace nvq {

TXmlWriter::TXmlWriter(std::string_view ARoot) {
  FText = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  OpenElement(ARoot);
}

void TXmlWriter::Element(std::string_view AName, std::string_view AValue) {
  FText += '<';
  FText += AName;
  if (AValue.empty()) {
    FText += "/>";
    return;
  }
  FText += '>';
  FText += EscapeXmlText(AValue);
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
