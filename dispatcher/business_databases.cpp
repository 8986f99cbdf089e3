// Connections are made from the five values only; the folder of Settings.xml anchors
// relative embedded-database folders.
#include "dispatcher/business_databases.h"

#include <filesystem>

namespace nvq {
namespace {

// The client is always SQL Server as far as the stored settings go; the server text
// decides the backend.
constexpr const char* kProvider = "SQL Server";

std::string SettingsFolder(const TRunEnvironment& AEnvironment) {
  return std::filesystem::path(AEnvironment.SettingsPath).parent_path().string();
}

}  // namespace

db::ConnectionSettings ProgramConnectionSettings(const IXMLAyarlarType& ASettings,
                                                 const TRunEnvironment& AEnvironment) {
  const IXMLVeriTabaniType veriTabani = ASettings.VeriTabani();
  db::ConnectionSettings settings;
  settings.provider = kProvider;
  settings.login = veriTabani.KullaniciAdi();
  settings.password = veriTabani.Parola();
  settings.database = veriTabani.VeriTabaniAdi();
  settings.server = veriTabani.Sunucu();
  settings.baseFolder = SettingsFolder(AEnvironment);
  return settings;
}

std::unique_ptr<db::Connection> ConnectProgramDatabase(const IXMLAyarlarType& ASettings,
                                                       const TRunEnvironment& AEnvironment) {
  auto connection = AEnvironment.MakeConnection(ProgramConnectionSettings(ASettings, AEnvironment),
                                                AEnvironment.EmbeddedServerClock);
  connection->Connect();
  return connection;
}

db::ConnectionSettings BusinessConnectionSettings(const db::ResultSet& ARow,
                                                  const TRunEnvironment& AEnvironment) {
  db::ConnectionSettings settings;
  settings.provider = kProvider;
  settings.server = ARow.AsString("sunucu");
  settings.login = ARow.AsString("kullanici_adi");
  settings.password = ARow.AsString("parola");
  settings.database = ARow.AsString("veritabani");
  settings.baseFolder = SettingsFolder(AEnvironment);
  return settings;
}

void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&)>& AWork) {
  WalkBusinessDatabases(AProgramConnection, AEnvironment,
                        [&AWork](db::Connection& AConnection, const std::string&) { AWork(AConnection); });
}

void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&, const std::string&)>& AWork) {
  db::ResultSet list = AProgramConnection.Query("SELECT * FROM tbQZNVeriTabani WHERE aktif <> 0");
  const size_t rowCount = list.RowCount();
  for (size_t i = 0; i < rowCount; ++i, list.Next()) {
    const db::ConnectionSettings settings = BusinessConnectionSettings(list, AEnvironment);
    const std::unique_ptr<db::Connection> business =
        AEnvironment.MakeConnection(settings, AEnvironment.EmbeddedServerClock);
    AWork(*business, settings.database.empty() ? "veri tabanı " + std::to_string(i + 1)
                                               : settings.database);
  }
}

}  // namespace nvq
