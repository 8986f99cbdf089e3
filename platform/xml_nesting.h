// TXmlNesting: the elements left open in an XML document being written as text, so that each
// is closed in turn: by its end tag, or as "<X/>" when nothing was written inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nvq {

class TXmlNesting {
 public:
  // Writes the start tag of an element that will hold others onto AText and keeps it open.
  void Open(std::string& AText, std::string_view AName);
  // Closes the innermost open element on AText.
  void Close(std::string& AText);
  // Closes every open element, the outermost last.
  void CloseAll(std::string& AText);

 private:
  struct TOpen {
    std::string Name;
    size_t End;  // length of the text right after the start tag
  };
  std::vector<TOpen> FOpen;
};

}  // namespace nvq
