// Reading Settings.xml with pugixml (which never processes DTDs or external entities).
#include "dispatcher/settings_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/xml_encoding.h"

namespace nvq {

IXMLVeriTabaniType::IXMLVeriTabaniType(const pugi::xml_node& element)
    : FElement(element) {}

std::string IXMLVeriTabaniType::Text(const char* name) const {
  return FElement.child(name).text().get();
}

std::string IXMLVeriTabaniType::Provider() const { return Text("Provider"); }
std::string IXMLVeriTabaniType::Sunucu() const { return Text("Sunucu"); }
std::string IXMLVeriTabaniType::KullaniciAdi() const { return Text("KullaniciAdi"); }
std::string IXMLVeriTabaniType::Parola() const { return Text("Parola"); }
std::string IXMLVeriTabaniType::VeriTabaniAdi() const { return Text("VeriTabaniAdi"); }

IXMLAyarlarType::IXMLAyarlarType(std::unique_ptr<pugi::xml_document> ADocument)
    : FDocument(std::move(ADocument)) {}
IXMLAyarlarType::~IXMLAyarlarType() = default;
IXMLAyarlarType::IXMLAyarlarType(IXMLAyarlarType&&) noexcept = default;

pugi::xml_node IXMLAyarlarType::Root() const { return FDocument->document_element(); }
IXMLVeriTabaniType IXMLAyarlarType::VeriTabani() const {
  return IXMLVeriTabaniType(Root().child("VeriTabani"));
}
pugi::xml_node IXMLAyarlarType::Gateway() const { return Root().child("Gateway"); }

IXMLAyarlarType ReadSettingsFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Ayar dosyası açılamadı: " + fileName);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file without a declaration that is not UTF-8 was saved in the Turkish Windows code page.
  const std::string utf8 = XmlToUtf8(bytes.str(), {.Fallback8Bit = "CP1254"});

  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result parsed =
      document->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw std::runtime_error("Ayar dosyası okunamadı (" + fileName + ", konum " +
                             std::to_string(parsed.offset) + "): " + parsed.description());
  const std::string root = document->document_element().name();
  if (root != "Ayarlar")
    throw std::runtime_error("Ayar dosyasının kök elemanı 'Ayarlar' değil: '" + root + "'");
  return IXMLAyarlarType(std::move(document));
}

std::string SettingsFilePath() { return JoinPath(ProgramFolder(), "Settings.xml"); }

}  // namespace nvq
