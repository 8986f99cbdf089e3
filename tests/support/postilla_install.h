// PostillaInstall: a throw-away installation of the real postilla program for whole-program
// tests: a copy of the binary with Settings.xml beside it, an embedded control database and
// business databases in its data folder, and its own log folder.
#pragma once

#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {

class PostillaInstall {
 public:
  // Copies build/bin/postilla into a fresh folder; creates the control database "kontrol"
  // and writes a Settings.xml that points at it (no Gateway element).
  PostillaInstall();

  const std::string& Root() const { return FRoot.Path(); }
  std::string ProgramFolder() const { return FRoot.File("bin"); }
  std::string DataFolder() const { return FRoot.File("bin/data"); }
  std::string LogFolder() const { return FRoot.File("log"); }
  std::string ControlDb() const { return DataFolder() + "/kontrol.db"; }
  std::string DbPath(const std::string& name) const { return DataFolder() + "/" + name + ".db"; }
  std::string SettingsPath() const { return ProgramFolder() + "/Settings.xml"; }

  // Writes Settings.xml with the given inner elements of Ayarlar (as XML text).
  void WriteSettings(const std::string& AInnerXml);
  // Writes Settings.xml with the control database and a Gateway element for the stand-in at
  // AHostPort, AMoreGateway (XML) beside its Sunucu.
  void UseGateway(const std::string& AHostPort, const std::string& AMoreGateway = "");
  // The VeriTabani element that reaches the control database "kontrol".
  static std::string ControlVeriTabani(const std::string& AParola = "");

  // Creates a business database with the system and ERP tables and lists it in the control
  // database with the given aktif value (as SQL text: "1", "0", "NULL", "-3").
  void AddBusinessDb(const std::string& AName, const std::string& AAktif = "1");

  // Runs the program with NVQ_LOG_DIR set to LogFolder(); with AFakeTime
  // ("YYYY-MM-DD HH:MM:SS") the local clock starts at that moment (faketime).
  ProgramResult Run(const std::optional<std::string>& AFakeTime = std::nullopt) const;
  // The run log as written ("" when there is none).
  std::string LogText() const;

 private:
  TempFolder FRoot;
};

}  // namespace nvq::test
