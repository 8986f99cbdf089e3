// Settings, control database and business databases for the commands.
#include "admin/admin_context.h"

#include <filesystem>
#include <istream>
#include <ostream>

#include "dispatcher/business_databases.h"
#include "dispatcher/lease_settings.h"
#include "dispatcher/program_schema.h"
#include "dispatcher/settings_file.h"

namespace nvq::admin {
namespace {

// The names offered when a name matches no database.
std::string NameList(const std::vector<std::string>& ANames) {
  // Each name but the first gets a separator in front, so "a" and "b" give "a, b". With no names
  // the result is a hint on how to add a database, which reads as the end of the caller's error
  // text.
  std::string list;
  for (const std::string& name : ANames) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? "(hiç veri tabanı tanımlı değil; 'postilla-admin db add' ile ekleyin)" : list;
}

}  // namespace

// Opens nothing: the settings file and the control database are first touched when a command asks
// for them. The streams and the clock are kept as references and must outlive the context.
TAdminContext::TAdminContext(std::istream& AIn, std::ostream& AOut, const Clock& AClock)
    : FIn(AIn), FOut(AOut), FClock(AClock), FSettingsPath(SettingsFilePath()) {}

TAdminContext::~TAdminContext() = default;

// Relative embedded folders are taken from the folder of the settings file, so its path is
// made absolute against the working folder the operator gave it from.
void TAdminContext::SetSettingsPath(const std::string& APath) {
  // Has to run before the first call of Environment() or Control(): both are built once from the
  // path set at that time and then kept.
  FSettingsPath = std::filesystem::absolute(APath).string();
}

// Built on the first call and reused, so the returned reference stays valid as long as the
// context. A settings file that cannot be read does not stop it, since Regional() and
// LeaseSettings() fall back to defaults.
const TRunEnvironment& TAdminContext::Environment() {
  if (!FEnvironment) {
    FEnvironment = std::make_unique<TRunEnvironment>(
        TRunEnvironment{FSettingsPath, FClock, FClock, Regional()});
    // TakeLease later reads its lease settings through this object, so it is filled in before the
    // environment is handed out.
    FEnvironment->Coordination = std::make_shared<TRunCoordination>(LeaseSettings());
  }
  return *FEnvironment;
}

// Starts from the process locale and lets the settings file override it. The assignment happens
// only when both reading and interpreting succeed, so after an exception the locale's values are
// returned unchanged.
TRegionalSettings TAdminContext::Regional() const {
  TRegionalSettings regional = TRegionalSettings::FromProcessLocale();
  try {
    std::vector<std::string> problems;  // postilla's run log tells them
    regional = RegionalSettingsOf(ReadSettingsFile(FSettingsPath), regional, problems);
  } catch (const std::exception&) {
    // An unreadable settings file is reported by whatever needs the control database.
  }
  return regional;
}

TLeaseSettings TAdminContext::LeaseSettings() const {
  try {
    std::vector<std::string> problems;  // postilla's run log tells them
    return LeaseSettingsOf(ReadSettingsFile(FSettingsPath), problems);
  } catch (const std::exception&) {
    // Default lease settings stand in when the file cannot be read.
    return {};
  }
}

// This is where an unreadable settings file becomes an error for the operator, with the path in
// the text.
db::ConnectionSettings TAdminContext::ControlSettings() {
  try {
    return ProgramConnectionSettings(ReadSettingsFile(FSettingsPath), Environment());
  } catch (const std::exception& error) {
    throw TAdminError("Ayar dosyası okunamadı (" + FSettingsPath + "): " + error.what());
  }
}

// FControl is set only after Connect has succeeded, so a failed attempt leaves it empty and the
// next call tries again. ControlSettings() is called outside the try block to let its own error
// about the settings file pass without being reworded as a connection failure.
db::Connection& TAdminContext::Control() {
  if (!FControl) {
    std::unique_ptr<db::Connection> connection = MakeConnection(ControlSettings());
    try {
      connection->Connect();
    } catch (const std::exception& error) {
      throw TAdminError(std::string("Denetim veri tabanına bağlanılamadı: ") + error.what());
    }
    FControl = std::move(connection);
  }
  return *FControl;
}

std::vector<std::string> TAdminContext::BusinessNames() {
  std::vector<std::string> names;
  for (db::ResultSet rows = Control().Query("SELECT veritabani FROM tbQZNVeriTabani ORDER BY id");
       !rows.Eof(); rows.Next())
    names.push_back(rows.AsString("veritabani"));
  return names;
}

// Only the first row is used: should two rows bear the same name, the one with the lowest id wins.
db::ConnectionSettings TAdminContext::BusinessSettings(const std::string& AName) {
  const db::ResultSet row = Control().Query(
      "SELECT * FROM tbQZNVeriTabani WHERE veritabani = :ad ORDER BY id", {{"ad", AName}});
  if (row.Eof())
    throw TAdminError("'" + AName + "' adlı veri tabanı tanımlı değil. Tanımlı olanlar: " +
                      NameList(BusinessNames()));
  return BusinessConnectionSettings(row, Environment());
}

// Looks the name up in the control database on each call; the overload below skips that for a
// caller that already has the values.
std::unique_ptr<db::Connection> TAdminContext::OpenBusiness(const std::string& AName) {
  return OpenBusiness(AName, BusinessSettings(AName), Environment().EmbeddedServerClock);
}

// AName serves only the error text here; it is not looked up, and AValues alone decide what is
// connected to.
std::unique_ptr<db::Connection> TAdminContext::OpenBusiness(const std::string& AName,
                                                            const db::ConnectionSettings& AValues,
                                                            const Clock& AServerClock) {
  std::unique_ptr<db::Connection> connection = Environment().MakeConnection(AValues, AServerClock);
  try {
    connection->Connect();
  } catch (const std::exception& error) {
    throw TAdminError("'" + AName + "' veri tabanına bağlanılamadı: " + error.what());
  }
  return connection;
}

// The name is resolved outside the try block, so an unknown name keeps its own error listing the
// known ones. The lease gets a connection of its own and takes over its ownership.
std::unique_ptr<TDatabaseLease> TAdminContext::TakeLease(const std::string& AName) {
  const db::ConnectionSettings values = BusinessSettings(AName);
  try {
    // A database no run has met yet gets its lease table here.
    std::unique_ptr<db::Connection> connection = MakeConnection(values);
    connection->Connect();
    EnsureProgramSchema(*connection);
    return std::make_unique<TDatabaseLease>(std::move(connection), Environment().Coordination->Lease(),
                                            "postilla-admin");
  } catch (const TLeaseHeld& holder) {
    throw TAdminError(AName + ": veri tabanında şu anda başka bir çalışan var (" + holder.what() +
                      "); o bitince yeniden deneyin. Hiçbir satır değiştirilmedi");
  } catch (const std::exception& error) {
    throw TAdminError(AName + ": veri tabanının çalışma kilidi alınamadı (" + error.what() +
                      "). Hiçbir satır değiştirilmedi");
  }
}

// Leaves connecting to the caller, so Control() and TakeLease() can each word a failure in their
// own way.
std::unique_ptr<db::Connection> TAdminContext::MakeConnection(const db::ConnectionSettings& AValues) {
  return Environment().MakeConnection(AValues, Environment().EmbeddedServerClock);
}

}  // namespace nvq::admin
