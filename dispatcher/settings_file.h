// Settings.xml, the program's only local configuration: how to reach the control database
// (element VeriTabani of the root Ayarlar) and, optionally, the gateway (element Gateway), the
// separators of dates and amounts in messages (element BolgeselAyarlar) and how long a lease on
// a business database lasts (element Kilit).
// The file is read, never written; it lies beside the program file.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/regional_settings.h"

namespace nvq {

// The control database's connection values: the text of each child element, "" when missing.
class IXMLVeriTabaniType {
 public:
  explicit IXMLVeriTabaniType(const pugi::xml_node& element);
  std::string Provider() const;
  std::string Sunucu() const;
  std::string KullaniciAdi() const;
  std::string Parola() const;
  std::string VeriTabaniAdi() const;

 private:
  std::string Text(const char* name) const;
  pugi::xml_node FElement;
};

// The bound root element Ayarlar; owns the parsed document.
class IXMLAyarlarType {
 public:
  explicit IXMLAyarlarType(std::unique_ptr<pugi::xml_document> ADocument);
  ~IXMLAyarlarType();
  IXMLAyarlarType(IXMLAyarlarType&&) noexcept;
  IXMLVeriTabaniType VeriTabani() const;
  // The optional Gateway element; an empty node when the file has none.
  pugi::xml_node Gateway() const;
  // The optional BolgeselAyarlar element; an empty node when the file has none.
  pugi::xml_node BolgeselAyarlar() const;
  // The optional Kilit element (the business databases' leases); an empty node when missing.
  pugi::xml_node Kilit() const;

 private:
  pugi::xml_node Root() const;
  std::unique_ptr<pugi::xml_document> FDocument;
};

// Parses and binds the file. Throws std::runtime_error when it is missing or unreadable,
// not well-formed, in an unknown encoding, or when its root element is not Ayarlar.
IXMLAyarlarType ReadSettingsFile(const std::string& fileName);

// The regional settings a run writes its messages with: ALocale, with the date, decimal and
// thousands separators that the children TarihAyirici, OndalikAyirici and BinlikAyirici of
// BolgeselAyarlar give. A missing or empty child keeps the locale's separator; a value that is
// not one usable character (or a decimal separator equal to the thousands separator) keeps it
// too and is described, in the run log's words, in AProblems.
TRegionalSettings RegionalSettingsOf(const IXMLAyarlarType& ASettings, TRegionalSettings ALocale,
                                     std::vector<std::string>& AProblems);

// The folder of the program file plus "Settings.xml".
std::string SettingsFilePath();

}  // namespace nvq
