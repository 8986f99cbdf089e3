// Open elements of a document written as text, and their closing.
#include "platform/xml_nesting.h"

namespace nvq {

void TXmlNesting::Open(std::string& AText, std::string_view AName) {
  AText += '<';
  AText += AName;
  AText += '>';
  FOpen.push_back({std::string(AName), AText.size()});
}

void TXmlNesting::Close(std::string& AText) {
  const TOpen open = std::move(FOpen.back());
  FOpen.pop_back();
  if (AText.size() == open.End) {
    AText.back() = '/';
    AText += '>';
    return;
  }
  AText += "</";
  AText += open.Name;
  AText += '>';
}

void TXmlNesting::CloseAll(std::string& AText) {
  while (!FOpen.empty()) Close(AText);
}

}  // namespace nvq
