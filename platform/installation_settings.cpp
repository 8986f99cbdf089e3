// Read on its own, before the programs' own settings, because the log folder must be known
// before anything else happens (postilla's single-run lock lives there).
#include "platform/installation_settings.h"

#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xml_encoding.h"

namespace nvq {

std::string LogFolderInSettings(const std::string& ASettingsPath) {
  try {
    std::ifstream in(ASettingsPath, std::ios::binary);
    if (!in) return "";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string utf8 = XmlToUtf8(bytes.str(), {.CarriedAsText = false, .CarrierCharset = "", .Fallback8Bit = "CP1254"});
    pugi::xml_document document;
    if (!document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)) return "";
    const std::string folder = Trim(document.child("Ayarlar").child("GunlukKlasoru").child_value());
    if (folder.empty() || folder.front() == '/') return folder;
    const size_t slash = ASettingsPath.rfind('/');
    return JoinPath(slash == std::string::npos ? "." : ASettingsPath.substr(0, slash), folder);
  } catch (const std::exception&) {
    return "";
  }
}

void UseInstallationLogFolder(const std::string& ASettingsPath) {
  SetInstallationLogFolder(LogFolderInSettings(ASettingsPath));
}

}  // namespace nvq
