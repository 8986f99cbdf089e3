// Connections are made from the five values only; the folder of Settings.xml anchors
// relative embedded-database folders. Each database is served under its lease.
#include "dispatcher/business_databases.h"

#include <filesystem>
#include <map>

#include "dispatcher/database_lease.h"
#include "dispatcher/leased_connection.h"
#include "dispatcher/program_schema.h"

namespace nvq {
namespace {

// The client is always SQL Server as far as the stored settings go; the server text
// decides the backend.
constexpr const char* kProvider = "SQL Server";
// The program a lease of the run names.
constexpr const char* kProgram = "postilla";
// Closes the text of each LeaveAlone call below; it opens with a semicolon because the reason
// always comes before it.
constexpr const char* kLeftAlone = "; bu çalışmada bu veri tabanına dokunulmadı";

// A SettingsPath without a folder part gives an empty string here.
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

// Reads whatever row ARow stands on and does not move it; stepping through the list is the
// caller's work.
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
  // The two-parameter lambda selects the other overload, which does the walking. Holding AWork by
  // reference is enough because the walk ends before this call returns.
  WalkBusinessDatabases(AProgramConnection, AEnvironment,
                        [&AWork](db::Connection& AConnection, const std::string&) { AWork(AConnection); });
}

namespace {

// Connects, brings the program tables up to date, takes the lease and hands the database to
// AWork; a database it cannot hand over safely is left alone for the run, with its line.
void ServeUnderLease(const db::ConnectionSettings& ASettings, const std::string& AName,
                     const std::string& AKey, const TRunEnvironment& AEnvironment,
                     const std::function<void(db::Connection&, const std::string&)>& AWork) {
  TRunCoordination& coordination = *AEnvironment.Coordination;
  // Declared before the lease and the wrapper, so it is destroyed after both of them.
  const std::unique_ptr<db::Connection> business =
      AEnvironment.MakeConnection(ASettings, AEnvironment.EmbeddedServerClock);
  try {
    business->Connect();
  } catch (const db::DatabaseError& failure) {
    // Here AWork runs with neither the schema step nor a lease. The key is not passed to
    // LeaveAlone, so this failure does not by itself keep a later walk from trying the database
    // again.
    TUnreachableConnection unreachable(failure);
    AWork(unreachable, AName);
    return;
  }
  // Comes before the lease because the TDatabaseLease constructor reads and writes tbQZNKilit at
  // once.
  try {
    EnsureProgramSchema(*business);
  } catch (const std::exception& error) {
    coordination.LeaveAlone(AKey, AName + ": " + error.what() + kLeftAlone);
    return;
  }
  // Declared outside the try so that the lease lives on while AWork runs, and so that an exception
  // from AWork does not land in the handlers below and get reported as a lease failure.
  std::unique_ptr<TDatabaseLease> lease;
  try {
    // The constructor connects, takes the lease row and starts the renewing thread, all on this
    // second connection; business stays free for the work.
    lease = std::make_unique<TDatabaseLease>(
        AEnvironment.MakeConnection(ASettings, AEnvironment.EmbeddedServerClock), coordination.Lease(),
        kProgram);
  } catch (const TLeaseHeld& holder) {
    coordination.LeaveAlone(AKey, AName + ": Veri tabanında başka bir çalışan var (" + holder.what() +
                                      ")" + kLeftAlone);
    return;
  } catch (const std::exception& error) {
    coordination.LeaveAlone(AKey, AName + ": Veri tabanının çalışma kilidi alınamadı: " + error.what() + kLeftAlone);
    return;
  }
  // Refers to both objects without owning them. On leaving, also by an exception, the wrapper goes
  // first, then the lease stops its thread and gives the row back, and business goes last.
  TLeasedConnection leased(*business, *lease);
  AWork(leased, AName);
}

}  // namespace

void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&, const std::string&)>& AWork) {
  db::ResultSet list = AProgramConnection.Query("SELECT * FROM tbQZNVeriTabani WHERE aktif <> 0");
  const size_t rowCount = list.RowCount();
  // Each database's first name in the list, by what it reaches.
  std::map<std::string, std::string> served;
  // Next stands in the loop header so that both continue statements below still move to the
  // following row and keep i in step with it.
  for (size_t i = 0; i < rowCount; ++i, list.Next()) {
    const db::ConnectionSettings settings = BusinessConnectionSettings(list, AEnvironment);
    // Only active rows are counted: an unnamed database in the third row returned (i = 2) becomes
    // "veri tabanı 3", whatever inactive rows the table holds.
    const std::string name =
        settings.database.empty() ? "veri tabanı " + std::to_string(i + 1) : settings.database;
    const std::string key = db::DatabaseIdentity(settings);
    // emplace leaves an existing entry as it is, so for a repeated key first->second is still the
    // name of the earliest row. The entry is made before the LeftAlone test, so a repeat of a
    // database left alone is still told as a repeat.
    const auto [first, added] = served.emplace(key, name);
    if (!added) {
      AEnvironment.Coordination->TellOnce(
          "ikinci\n" + key + "\n" + name,
          name + ": denetim veri tabanında ikinci kez listelenmiş (" + first->second +
              " ile aynı veri tabanı); bir kez işlendi");
      continue;
    }
    // Tested before any connection to the database is made. The key is the one ServeUnderLease
    // hands to LeaveAlone, so the two must stay the same.
    if (AEnvironment.Coordination->LeftAlone(key)) continue;
    // Returns only after the lease has been given back, so the walk holds one database's lease at
    // a time. An exception from AWork passes through here and leaves the remaining rows unserved.
    ServeUnderLease(settings, name, key, AEnvironment, AWork);
  }
}

}  // namespace nvq
