// TAnswerWriter: the stand-in's answer documents (LOGIN, SENDSMS, GETREPORT) written straight
// into their text, byte for byte as a compact pugixml document would be, without building one.
#pragma once

#include <string>
#include <string_view>

#include "platform/xml_nesting.h"

namespace nvq::sim {

class TAnswerWriter {
 public:
  // Starts with the XML declaration and opens the root element.
  explicit TAnswerWriter(std::string_view ARoot);

  // An element holding AValue as text, escaped ("<X></X>" when empty).
  void Add(std::string_view AName, std::string_view AValue);
  // Opens an element that holds elements; Close ends the innermost one ("<X/>" when empty).
  void Open(std::string_view AName);
  void Close();
  // Closes every open element, the root included, and hands the text over.
  std::string Finish();

 private:
  std::string FText;
  TXmlNesting FNesting;
};

}  // namespace nvq::sim
