// Reading query definitions with pugixml, which never reads a DTD or an external entity.
#include "triggers/query_definition.h"

#include <stdexcept>

#include "platform/xml_encoding.h"

namespace nvq {
namespace {

constexpr const char* kRoot = "OzelSorgu";
constexpr const char* kParametre = "Parametre";

// Comments and processing instructions are kept so that a leaf holding one beside its text is
// seen and refused rather than read as part of the text; blanks between elements are dropped.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// The first child element named AName (letter case counts); an empty node when there is none.
pugi::xml_node FirstElement(const pugi::xml_node& AParent, const char* AName) {
  for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && std::string_view(child.name()) == AName) return child;
  return {};
}

// A leaf's text: "" when the element is missing or empty, else its one text or CDATA section.
std::string LeafText(const pugi::xml_node& AParent, const char* AName) {
  const pugi::xml_node leaf = FirstElement(AParent, AName);
  const pugi::xml_node content = leaf.first_child();
  if (!content) return "";
  const bool singleText = !content.next_sibling() && (content.type() == pugi::node_pcdata ||
                                                      content.type() == pugi::node_cdata);
  if (!singleText) {
    const std::string path =
        AParent.parent().type() == pugi::node_document ? AName : std::string(AParent.name()) + "/" + AName;
    throw std::runtime_error("Sorgu tanımındaki '" + path +
                             "' elemanı tek bir metin içermiyor (iç eleman ya da açıklama var)");
  }
  return content.value();
}

}  // namespace

IXMLParametreType::IXMLParametreType(std::shared_ptr<const pugi::xml_document> ADocument,
                                     pugi::xml_node AElement)
    : FDocument(std::move(ADocument)), FElement(AElement) {}

std::string IXMLParametreType::Text(const char* AName) const { return LeafText(FElement, AName); }

std::string IXMLParametreType::Adi() const { return Text("Adi"); }
std::string IXMLParametreType::Aciklama() const { return Text("Aciklama"); }
std::string IXMLParametreType::VeriTipi() const { return Text("VeriTipi"); }
std::string IXMLParametreType::VeriKaynagi() const { return Text("VeriKaynagi"); }
std::string IXMLParametreType::LookupSQL() const { return Text("LookupSQL"); }
std::string IXMLParametreType::LookupKey() const { return Text("LookupKey"); }
std::string IXMLParametreType::LookupDisplay() const { return Text("LookupDisplay"); }
std::string IXMLParametreType::Value() const { return Text("Value"); }
std::string IXMLParametreType::MultiSelect() const { return Text("MultiSelect"); }

IXMLParametreTypeList::IXMLParametreTypeList(std::shared_ptr<const pugi::xml_document> ADocument,
                                             const pugi::xml_node& ARoot)
    : FDocument(std::move(ADocument)) {
  for (pugi::xml_node child = ARoot.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && std::string_view(child.name()) == kParametre)
      FItems.push_back(child);
}

IXMLParametreType IXMLParametreTypeList::Items(size_t AIndex) const {
  if (AIndex >= FItems.size())
    throw std::out_of_range("Parametre " + std::to_string(AIndex) + " yok (" +
                            std::to_string(FItems.size()) + " parametre var)");
  return IXMLParametreType(FDocument, FItems[AIndex]);
}

IXMLOzelSorguType::IXMLOzelSorguType(std::shared_ptr<const pugi::xml_document> ADocument)
    : FDocument(ADocument), FParametre(ADocument, ADocument->document_element()) {}

std::string IXMLOzelSorguType::SorguAdi() const {
  return LeafText(FDocument->document_element(), "SorguAdi");
}
std::string IXMLOzelSorguType::SorguAciklama() const {
  return LeafText(FDocument->document_element(), "SorguAciklama");
}
std::string IXMLOzelSorguType::Sorgu() const {
  return LeafText(FDocument->document_element(), "Sorgu");
}

IXMLOzelSorguType LoadQueryDefinition(std::string_view ABytes) {
  std::string bytes(ABytes);
  // SQL Server casts an nvarchar text to varbinary as UTF-16LE without a byte-order mark; a
  // document that opens with its root element rather than a declaration is read as such.
  if (bytes.size() >= 4 && bytes.size() % 2 == 0 && bytes[0] == '<' && bytes[1] == '\0' &&
      bytes[2] != '?' && bytes[2] != '\0' && bytes[3] == '\0')
    bytes.insert(0, "\xFF\xFE");
  // A text column hands the document over decoded, to UTF-8, whatever its declaration says; a
  // binary one hands over its bytes. Which of the two it was is not known here, so bytes that
  // are valid UTF-8 are taken as such and only others are read in the declared encoding, or
  // without a declaration in the Turkish Windows code page the programs that write them use.
  std::string utf8;
  try {
    utf8 = XmlToUtf8(bytes,
                     {.CarriedAsText = true, .CarrierCharset = "", .Fallback8Bit = "CP1254"});
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Sorgu tanımı okunamadı: ") + error.what());
  }
  auto document = std::make_shared<pugi::xml_document>();
  const pugi::xml_parse_result parsed =
      document->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed)
    throw std::runtime_error("Sorgu tanımı okunamadı (konum " + std::to_string(parsed.offset) +
                             "): " + parsed.description());
  // The parser takes a second top-level element without complaint; XML does not.
  int rootElements = 0;
  for (pugi::xml_node node = document->first_child(); node; node = node.next_sibling())
    rootElements += node.type() == pugi::node_element;
  if (rootElements > 1) throw std::runtime_error("Sorgu tanımı okunamadı: birden çok kök eleman var");
  const std::string root = document->document_element().name();
  if (root != kRoot)
    throw std::runtime_error("Sorgu tanımının kök elemanı 'OzelSorgu' değil: '" + root + "'");
  return IXMLOzelSorguType(std::move(document));
}

}  // namespace nvq
