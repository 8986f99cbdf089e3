// Building and running a throw-away postilla installation.
#include "tests/support/postilla_install.h"

#include <filesystem>

#include "tests/support/business_db.h"

namespace nvq::test {

// Builds a program folder on disk, then runs the copied binary in it as a child process. The
// constructor lays down the folders, the binary, the control database and a first settings file,
// which the other methods rely on. Databases and settings are changed between construction and
// Run, and LogText reads what a run left in the log folder.
PostillaInstall::PostillaInstall() {
  std::filesystem::create_directories(DataFolder());
  std::filesystem::copy_file(std::string(NVQ_BIN_DIR) + "/postilla", ProgramFolder() + "/postilla");
  CreateDatabase(ControlDb(), {"control.sql"});
  WriteSettings(ControlVeriTabani());
}

std::string PostillaInstall::ControlVeriTabani(const std::string& AParola) {
  // AParola goes in as it stands, so the caller escapes XML characters such as & or <.
  return "<VeriTabani><Provider>SQLOLEDB</Provider><Sunucu>sqlite:data</Sunucu>"
         "<KullaniciAdi>sa</KullaniciAdi><Parola>" + AParola + "</Parola>"
         "<VeriTabaniAdi>kontrol</VeriTabaniAdi></VeriTabani>";
}

void PostillaInstall::WriteSettings(const std::string& AInnerXml) {
  WriteFile(SettingsPath(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Ayarlar>" + AInnerXml + "</Ayarlar>\n");
}

void PostillaInstall::UseGateway(const std::string& AHostPort, const std::string& AMoreGateway) {
  // The whole file is replaced, so the control database element is written again, with an empty
  // password whatever an earlier WriteSettings held.
  WriteSettings(ControlVeriTabani() + "<Gateway><Sunucu>" + AHostPort + "</Sunucu>" + AMoreGateway +
                "</Gateway>");
}

void PostillaInstall::AddBusinessDb(const std::string& AName, const std::string& AAktif) {
  CreateDatabase(DbPath(AName), {"system.sql", "erp.sql"});
  // AAktif stands unquoted, so "NULL" becomes a real SQL NULL. AName must equal the file's base
  // name, as "shop" for data/shop.db.
  RunSql(ControlDb(), "INSERT INTO tbQZNVeriTabani (aktif, sunucu, kullanici_adi, parola, veritabani) "
                      "VALUES (" + AAktif + ", 'sqlite:data', 'u', 'p', '" + AName + "');");
}

ProgramResult PostillaInstall::Run(const std::optional<std::string>& AFakeTime) const {
  TEnvironment environment = {{"NVQ_LOG_DIR", LogFolder()}};
  if (AFakeTime) environment = WithFakeClock(*AFakeTime, std::move(environment));
  // Another working folder than the program's: Settings.xml must be found beside the binary.
  return RunProgram({ProgramFolder() + "/postilla"}, environment, Root());
}

std::string PostillaInstall::LogText() const { return ReadFile(LogFolder() + "/Postilla.log"); }

}  // namespace nvq::test
