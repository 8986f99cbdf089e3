// Which system tables a business database has.
#include "admin/system_tables.h"

#include "admin/admin_error.h"
#include "dispatcher/program_schema.h"

namespace nvq::admin {

// Holds the list of the system's tables and checks a business database for them or for tables a
// caller names. MissingTables only reports what is absent, while RequireTables and
// RequireProgramTables turn a failure into a TAdminError that names the database and the init
// command. The list is built on the first call and returned by reference, so callers share one
// copy that lasts as long as the program.
const std::vector<std::string>& SystemTables() {
  static const std::vector<std::string> tables = {
      "tbQZNListe",          "tbQZNSonKontrol",       "tbQZNIsaretler",
      "tbQZNSMSAyarlari",    "tbQZNAlisVeris",        "tbQZNAlisverisGonderilen",
      "tbQZNOnOdemeliSiparis", "tbQZNOnOdemeliSiparisGonderilen", "tbQZNPerakende",
      "tbQZNYetkiliKullanici", "tbQZNYetkiliKullaniciDepo", "tbQZNOzelGun",
      "tbQZNTaksit",         "tbQZNGecikmisOdeme",    "tbQZNSorguListesi",
      "tbQZNKilit",          "tbQZNPerakendeGonderilen", "tbQZNIzin",
      "tbQZNAyarlar",        "tbQZNIzinsizMesaj"};
  return tables;
}

std::vector<std::string> MissingTables(db::Connection& AConnection) {
  std::vector<std::string> missing;
  for (const std::string& table : SystemTables())
    if (!db::TableExists(AConnection, table)) missing.push_back(table);
  return missing;
}

void RequireTables(db::Connection& AConnection, const std::string& ADatabase,
                   const std::vector<std::string>& ATables) {
  // The absent names are gathered before throwing, so that one error shows the operator the whole
  // list. An empty ATables passes.
  std::string missing;
  for (const std::string& table : ATables)
    if (!db::TableExists(AConnection, table)) missing += (missing.empty() ? "" : ", ") + table;
  if (!missing.empty())
    throw TAdminError(ADatabase + ": " + missing +
                      " tablosu yok; 'postilla-admin init " + ADatabase + "' ile oluşturun");
}

void RequireProgramTables(db::Connection& AConnection, const std::string& ADatabase) {
  try {
    EnsureProgramSchema(AConnection);
  } catch (const db::DatabaseError& error) {
    // Only a DatabaseError is reworded, with its own text kept in the middle; other exceptions
    // pass through unchanged.
    throw TAdminError(ADatabase + ": " + error.what() + "; 'postilla-admin init " + ADatabase +
                      "' ile güncelleyin");
  }
}

}  // namespace nvq::admin
