// Reading Settings.xml with pugixml (which never processes DTDs or external entities).
#include "dispatcher/settings_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/code_page.h"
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

// The line (from 1) that holds byte AOffset of AText.
size_t LineAt(const std::string& AText, size_t AOffset) {
  const size_t end = std::min(AOffset, AText.size());
  return 1 + static_cast<size_t>(std::count(AText.begin(), AText.begin() + static_cast<ptrdiff_t>(end), '\n'));
}

// Where the first byte that begins no well-formed UTF-8 character stands; nullopt when none.
std::optional<size_t> FirstInvalidUtf8(const std::string& AText) {
  for (size_t at = 0; at < AText.size();) {
    const size_t start = at;
    if (DecodeUtf8(AText, at) == kReplacementCharacter && at - start == 1) return start;
  }
  return std::nullopt;
}

// The first line of ABytes that cannot be read in AEncoding; nullopt when every line can.
std::optional<size_t> FirstLineNotIn(const std::string& ABytes, const std::string& AEncoding) {
  size_t number = 1;
  for (size_t start = 0; start <= ABytes.size(); ++number) {
    size_t end = ABytes.find('\n', start);
    if (end == std::string::npos) end = ABytes.size();
    if (!ConvertCharset(ABytes.substr(start, end - start), AEncoding, "UTF-8")) return number;
    start = end + 1;
  }
  return std::nullopt;
}

// What the parser found wrong, in the operator's words.
std::string ParseProblem(pugi::xml_parse_status AStatus) {
  switch (AStatus) {
    case pugi::status_unrecognized_tag: return "tanınmayan etiket";
    case pugi::status_bad_pi: return "bozuk işleme yönergesi ya da XML bildirimi (<?...?>)";
    case pugi::status_bad_comment: return "bozuk açıklama (<!-- ... -->)";
    case pugi::status_bad_cdata: return "bozuk CDATA bölümü";
    case pugi::status_bad_doctype: return "bozuk belge türü bildirimi (<!DOCTYPE>)";
    case pugi::status_bad_pcdata: return "bozuk metin";
    case pugi::status_bad_start_element: return "bozuk açılış etiketi";
    case pugi::status_bad_attribute: return "bozuk öznitelik";
    case pugi::status_bad_end_element: return "bozuk kapanış etiketi";
    case pugi::status_end_element_mismatch:
      return "kapanış etiketi açılış etiketine uymuyor ya da bir etiket kapatılmamış";
    case pugi::status_append_invalid_root:
    case pugi::status_no_document_element: return "kök eleman yok";
    default: return "XML okunamadı";
  }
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
  std::ostringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  // A file without a declaration that is not UTF-8 was saved in the Turkish Windows code page.
  std::string utf8;
  try {
    utf8 = XmlToUtf8(bytes, {.CarriedAsText = false, .CarrierCharset = "", .Fallback8Bit = "CP1254"});
  } catch (const std::runtime_error& error) {
    const std::string encoding = DeclaredEncoding(bytes);
    const std::optional<size_t> line = encoding.empty() ? std::nullopt : FirstLineNotIn(bytes, encoding);
    if (!line) throw;
    throw std::runtime_error("Ayar dosyası okunamadı (" + fileName + ", satır " + std::to_string(*line) +
                             "): baytlar bildirilen '" + encoding + "' kodlamasına uymuyor");
  }
  // Declared (or marked) UTF-8 that is not: a file saved in another code page than it says. Read
  // on, its letters would become replacement characters in paths and names.
  if (const std::optional<size_t> bad = FirstInvalidUtf8(utf8))
    throw std::runtime_error("Ayar dosyası okunamadı (" + fileName + ", satır " +
                             std::to_string(LineAt(utf8, *bad)) +
                             "): baytlar bildirilen UTF-8 kodlamasına uymuyor; dosya başka bir "
                             "kodlamayla (örneğin windows-1254) kaydedilmiş olabilir: UTF-8 olarak "
                             "kaydedin ya da bildirimde o kodlamayı yazın "
                             "(<?xml version=\"1.0\" encoding=\"windows-1254\"?>)");

  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result parsed =
      document->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw std::runtime_error("Ayar dosyası okunamadı (" + fileName + ", satır " +
                             std::to_string(LineAt(utf8, static_cast<size_t>(parsed.offset))) +
                             "): " + ParseProblem(parsed.status));
  const std::string root = document->document_element().name();
  if (root != "Ayarlar")
    throw std::runtime_error("Ayar dosyasının kök elemanı 'Ayarlar' değil: '" + root + "'");
  return IXMLAyarlarType(std::move(document));
}

std::string SettingsFilePath() { return JoinPath(ProgramFolder(), "Settings.xml"); }

}  // namespace nvq
