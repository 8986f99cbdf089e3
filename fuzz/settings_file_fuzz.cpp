// Fuzz target: Settings.xml as postilla reads it, with the connection values and the
// Gateway element taken out as a run does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "dispatcher/settings_file.h"
#include "gateway/gateway_settings.h"

namespace {

// The file the settings are read from: one per process, in the temporary folder.
const std::string& SettingsPath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/nvq-fuzz-settings-" + std::to_string(getpid()) + ".xml";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  FILE* file = std::fopen(SettingsPath().c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(AData, 1, ASize, file);
  std::fclose(file);
  try {
    const nvq::IXMLAyarlarType settings = nvq::ReadSettingsFile(SettingsPath());
    const nvq::IXMLVeriTabaniType database = settings.VeriTabani();
    database.Provider(), database.Sunucu(), database.KullaniciAdi(), database.Parola(), database.VeriTabaniAdi();
    nvq::EndpointUrl(nvq::ReadGatewaySettings(settings.Gateway()));
  } catch (const std::runtime_error&) {
    // Unreadable, malformed or wrongly rooted: reported as documented.
  }
  return 0;
}
