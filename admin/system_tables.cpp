// A table exists when a query over it that returns no row succeeds.
#include "admin/system_tables.h"

#include "admin/admin_error.h"
#include "dispatcher/run_marks.h"

namespace nvq::admin {

bool HasTable(db::Connection& AConnection, const std::string& ATable) {
  try {
    AConnection.Query("SELECT COUNT(*) AS n FROM " + ATable + " WHERE 1 = 0");
    return true;
  } catch (const db::DatabaseError& error) {
    if (error.EndsDatabaseWork()) throw;
    return false;
  }
}

const std::vector<std::string>& SystemTables() {
  static const std::vector<std::string> tables = {
      "tbQZNListe",          "tbQZNSonKontrol",       "tbQZNIsaretler",
      "tbQZNSMSAyarlari",    "tbQZNAlisVeris",        "tbQZNAlisverisGonderilen",
      "tbQZNOnOdemeliSiparis", "tbQZNOnOdemeliSiparisGonderilen", "tbQZNPerakende",
      "tbQZNYetkiliKullanici", "tbQZNYetkiliKullaniciDepo", "tbQZNOzelGun",
      "tbQZNTaksit",         "tbQZNGecikmisOdeme",    "tbQZNSorguListesi",
      "tbQZNPerakendeGonderilen", "tbQZNIzin",       "tbQZNAyarlar",
      "tbQZNIzinsizMesaj"};
  return tables;
}

std::vector<std::string> MissingTables(db::Connection& AConnection) {
  std::vector<std::string> missing;
  for (const std::string& table : SystemTables())
    if (!HasTable(AConnection, table)) missing.push_back(table);
  return missing;
}

void RequireTables(db::Connection& AConnection, const std::string& ADatabase,
                   const std::vector<std::string>& ATables) {
  std::string missing;
  for (const std::string& table : ATables)
    if (!HasTable(AConnection, table)) missing += (missing.empty() ? "" : ", ") + table;
  if (!missing.empty())
    throw TAdminError(ADatabase + ": " + missing +
                      " tablosu yok; 'postilla-admin init " + ADatabase + "' ile oluşturun");
}

void RequireProgramTables(db::Connection& AConnection, const std::string& ADatabase) {
  try {
    EnsureProgramTables(AConnection);
  } catch (const db::DatabaseError& error) {
    throw TAdminError(ADatabase + ": " + error.what() + "; 'postilla-admin init " + ADatabase +
                      "' ile güncelleyin");
  }
}

}  // namespace nvq::admin
