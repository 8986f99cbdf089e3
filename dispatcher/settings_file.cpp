// Reading Settings.xml with pugixml (which never processes DTDs or external entities).
#include "dispatcher/settings_file.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/utf8.h"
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
pugi::xml_node IXMLAyarlarType::BolgeselAyarlar() const {
  return Root().child("BolgeselAyarlar");
}
pugi::xml_node IXMLAyarlarType::Kilit() const { return Root().child("Kilit"); }
pugi::xml_node IXMLAyarlarType::Calisma() const { return Root().child("Calisma"); }

namespace {

// A separator is one character that cannot be mistaken for a digit or a letter of a number:
// not an ASCII letter or digit, not a control character, not '%' (date patterns use it).
bool UsableSeparator(const std::string& AText) {
  if (AText.empty()) return false;
  size_t end = 0;
  const char32_t c = DecodeUtf8(AText, end);
  if (end != AText.size()) return false;
  // Beyond ASCII: a well-formed character (a byte that begins none decodes alone).
  if (c >= 0x80) return end > 1;
  return c > ' ' && c < 0x7F && !std::isalnum(static_cast<int>(c)) && c != '%';
}

}  // namespace

TRegionalSettings RegionalSettingsOf(const IXMLAyarlarType& ASettings, TRegionalSettings ALocale,
                                     std::vector<std::string>& AProblems) {
  const pugi::xml_node element = ASettings.BolgeselAyarlar();
  // The value of a child, or nullopt when it is missing, empty or unusable (described).
  const auto separator = [&](const char* AChild, bool AOneByte) -> std::optional<std::string> {
    const std::string text = Trim(element.child(AChild).child_value());
    if (text.empty()) return std::nullopt;
    if (UsableSeparator(text) && (!AOneByte || text.size() == 1)) return text;
    AProblems.push_back(std::string("Ayar dosyası: BolgeselAyarlar/") + AChild + " değeri '" +
                        text + "' kullanılamaz (" +
                        (AOneByte ? "harf ya da rakam olmayan tek bir ASCII işareti"
                                  : "harf ya da rakam olmayan tek bir işaret") +
                        " olmalı); bölgesel ayar kullanıldı");
    return std::nullopt;
  };
  TRegionalSettings result = ALocale;
  if (const auto date = separator("TarihAyirici", true)) result.SetDateSeparator((*date)[0]);
  if (const auto decimal = separator("OndalikAyirici", false)) result.DecimalSeparator = *decimal;
  if (const auto thousands = separator("BinlikAyirici", false))
    result.ThousandSeparator = *thousands;
  if (result.DecimalSeparator == result.ThousandSeparator) {
    AProblems.push_back("Ayar dosyası: BolgeselAyarlar ondalık ve binlik ayırıcısı aynı ('" +
                        result.DecimalSeparator + "'); bölgesel ayarlar kullanıldı");
    result.DecimalSeparator = ALocale.DecimalSeparator;
    result.ThousandSeparator = ALocale.ThousandSeparator;
  }
  return result;
}

IXMLAyarlarType ReadSettingsFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Ayar dosyası açılamadı: " + fileName);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file without a declaration that is not UTF-8 was saved in the Turkish Windows code page.
  const std::string utf8 = XmlToUtf8(
      bytes.str(), {.CarriedAsText = false, .CarrierCharset = "", .Fallback8Bit = "CP1254"});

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
