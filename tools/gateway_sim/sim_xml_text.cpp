// Writes a pugixml document into a string.
#include "tools/gateway_sim/sim_xml_text.h"

namespace nvq::sim {
namespace {

// Collects what pugixml's save produces in a string: XmlText lends its local string to the writer,
// and each write call appends the next chunk to it.
class TStringWriter : public pugi::xml_writer {
 public:
  explicit TStringWriter(std::string& AText) : FText(AText) {}
  void write(const void* AData, size_t ASize) override {
    FText.append(static_cast<const char*>(AData), ASize);
  }

 private:
  // A reference, so the string must outlive the writer.
  std::string& FText;
};

}  // namespace

std::string XmlText(const pugi::xml_document& ADocument, const char* AIndent) {
  std::string text;
  TStringWriter writer(text);
  ADocument.save(writer, AIndent, *AIndent ? pugi::format_default : pugi::format_raw);
  return text;
}

}  // namespace nvq::sim
