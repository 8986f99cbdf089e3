// TXmlWriter: the one way gateway documents are written: declaration and CR LF, then a
// compact body with no attributes, "<X/>" for empty values and the five XML-reserved
// characters always escaped (text that already holds entities is escaped once more).
// Characters XML 1.0 forbids (C0 controls other than tab, LF and CR; U+FFFE, U+FFFF) are left
// out, so one odd character cannot make a whole request ill-formed; values are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/xml_nesting.h"

namespace nvq {

// AText without the characters XML 1.0 does not allow in a document.
std::string WithoutXmlForbiddenChars(std::string_view AText);

class TXmlWriter {
 public:
  // Starts the document with the declaration and opens the root element.
  explicit TXmlWriter(std::string_view ARoot);

  // An element holding the value as text ("<X/>" when the value is empty once forbidden
  // characters are left out).
  void Element(std::string_view AName, std::string_view AValue);
  // Opens an element that will hold elements; CloseElement ends the innermost one
  // ("<X/>" when nothing was written inside).
  void OpenElement(std::string_view AName);
  void CloseElement();
  // Closes every open element, the root included, and hands the text over.
  std::string Finish();

 private:
  std::string FText;
  TXmlNesting FNesting;
};

}  // namespace nvq
