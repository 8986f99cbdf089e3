// The query definition document stored with each scheduled query (root OzelSorgu): its name,
// description, SQL text and named parameters, read from the bytes as stored. The typed view is
// read-only; every view shares the parsed document, which lives as long as any view of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace nvq {

// One Parametre element. Each accessor gives the text of the child element of that name:
// "" when it is missing or empty, the first one's when there are several. Throws
// std::runtime_error naming the element when it holds anything but one text or CDATA section.
class IXMLParametreType {
 public:
  std::string Adi() const;
  std::string Aciklama() const;
  std::string VeriTipi() const;
  std::string VeriKaynagi() const;
  std::string LookupSQL() const;
  std::string LookupKey() const;
  std::string LookupDisplay() const;
  std::string Value() const;
  std::string MultiSelect() const;

 private:
  friend class IXMLParametreTypeList;
  IXMLParametreType(std::shared_ptr<const pugi::xml_document> ADocument, pugi::xml_node AElement);
  std::string Text(const char* AName) const;

  std::shared_ptr<const pugi::xml_document> FDocument;
  pugi::xml_node FElement;
};

// The Parametre children of the root, in document order.
class IXMLParametreTypeList {
 public:
  size_t Count() const { return FItems.size(); }
  // The parameter at AIndex (from 0). Throws std::out_of_range past the end.
  IXMLParametreType Items(size_t AIndex) const;

 private:
  friend class IXMLOzelSorguType;
  IXMLParametreTypeList(std::shared_ptr<const pugi::xml_document> ADocument,
                        const pugi::xml_node& ARoot);

  std::shared_ptr<const pugi::xml_document> FDocument;
  std::vector<pugi::xml_node> FItems;
};

// The root OzelSorgu. Text accessors follow the rules of IXMLParametreType.
class IXMLOzelSorguType {
 public:
  std::string SorguAdi() const;
  std::string SorguAciklama() const;
  std::string Sorgu() const;
  const IXMLParametreTypeList& Parametre() const { return FParametre; }

 private:
  friend IXMLOzelSorguType LoadQueryDefinition(std::string_view ABytes);
  explicit IXMLOzelSorguType(std::shared_ptr<const pugi::xml_document> ADocument);

  std::shared_ptr<const pugi::xml_document> FDocument;
  IXMLParametreTypeList FParametre;
};

// Parses a definition as a text or binary column gives it: a byte-order mark or UTF-16 is read
// as such; bytes that are not valid UTF-8 in the encoding the declaration names, or without one
// in windows-1254; a DTD is skipped and no entity beyond XML's own is expanded. Throws std::runtime_error for empty or malformed bytes (with the parser's message
// and position), an unknown encoding, or a root element other than OzelSorgu.
IXMLOzelSorguType LoadQueryDefinition(std::string_view ABytes);

}  // namespace nvq
