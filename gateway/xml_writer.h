// TXmlWriter: the one way gateway documents are written: declaration and CR LF, then a
// compact body with no attributes, "<X/>" for empty values and the five XML-reserved
// characters always escaped (text that already holds entities is escaped once more).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nvq {

class TXmlWriter {
 public:
  // Starts the document with the declaration and opens the root element.
  explicit TXmlWriter(std::string_view ARoot);

  // An element holding the value as text ("<X/>" when the value is empty).
  void Element(std::string_view AName, std::string_view AValue);
  // Opens an element that will hold elements; CloseElement ends the innermost one
  // ("<X/>" when nothing was written inside).
  void OpenElement(std::string_view AName);
  void CloseElement();
  // Closes every open element, the root included, and hands the text over.
  std::string Finish();

 private:
  std::string FText;
  struct TOpen {
    std::string Name;
    size_t End;  // length of FText right after the start tag
  };
  std::vector<TOpen> FOpen;
};

}  // namespace nvq
