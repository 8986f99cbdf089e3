// SQLite database files for the suites.
#include "tests/support/business_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "db/sqlite_connection.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

// Makes and fills SQLite files by running SQL text straight through SQLite's C interface, and
// reads single values back through the program's own connection layer. CreateDatabase and RunSql
// both end in Run and differ in the open flags: the first may create the file, the second fails
// when it is absent. PurchaseTriggerSetup and PurchasesAndWaitingRows only build script text,
// which takes effect once it is run on a database that already has the tables.
void Run(const std::string& APath, const std::string& AScript, int AFlags) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(APath.c_str(), &raw, AFlags, nullptr);
  // Owned before the result is checked, since SQLite usually hands out a handle even when opening
  // fails and that handle must be closed too.
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  if (opened != SQLITE_OK)
    throw std::runtime_error("cannot open " + APath + ": " + sqlite3_errstr(opened));
  char* message = nullptr;
  if (sqlite3_exec(raw, AScript.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before sqlite3_free releases SQLite's buffer. Execution stops at the first failing
    // statement; earlier ones stay in effect unless the script opened a transaction.
    const std::string text = message ? message : sqlite3_errmsg(raw);
    sqlite3_free(message);
    throw std::runtime_error("SQL script failed on " + APath + ": " + text);
  }
}

}  // namespace

// The marks table is emptied first so that it ends with exactly one row, whatever the schema or an
// earlier script put there.
std::string PurchaseTriggerSetup(const std::string& AUser) {
  return "DELETE FROM tbQZNSonKontrol;"
         "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme) "
         "VALUES ('2026-12-15 08:00:00.000', '2026-12-15 00:00:00.000', '2026-12-15 00:00:00.000', "
         "'2026-12-15 00:00:00.000');"
         "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) VALUES (1, 'Sayın {{MusteriAdi}}', 0, 0);"
         "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, sms_tipi) "
         "VALUES ('" + AUser + "', 'gizli', 'CG1', 'JOB7', 'NVQ', 0);";
}

std::string PurchasesAndWaitingRows(int AFirst, int APurchases, int AWaiting, const std::string& ARecorded) {
  // A single transaction spares SQLite a commit to disk for each insert, which matters with many
  // rows.
  std::string script = "BEGIN;";
  for (int i = AFirst; i < AFirst + APurchases; ++i) {
    const std::string n = std::to_string(i);
    char gsm[16];
    // Seven padded digits follow the prefix, so 42 gives "05320000042": eleven characters and the
    // terminator, within the sixteen bytes.
    std::snprintf(gsm, sizeof gsm, "0532%07d", i);
    script += "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (" + n + ", 'M" + n +
              "', 'S', '" + gsm + "');"
              "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, lToplamMiktar) "
              "VALUES (" + n + ", " + n + ", '" + ARecorded + "', 100, 1);";
  }
  for (int i = 0; i < AWaiting; ++i) {
    char gsm[16];
    // Counts from AFirst like the purchases, but under another prefix: with AFirst 100 the first
    // waiting number is "05440000100", distinct from the customer's "05320000100".
    std::snprintf(gsm, sizeof gsm, "0544%07d", AFirst + i);
    script += "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi) VALUES "
              "(2, '" + std::string(gsm) + "', 'bekleyen', 0, 1, '" + ARecorded + "');";
  }
  return script + "COMMIT;";
}

std::string SqliteSchema(const std::string& AName) {
  const std::string path = std::string(NVQ_SOURCE_DIR) + "/schema/sqlite/" + AName;
  if (!FileExists(path)) throw std::runtime_error("no schema file " + path);
  return ReadFile(path);
}

void CreateDatabase(const std::string& APath, const std::vector<std::string>& ASchemaFiles) {
  std::string script;
  // The newline keeps a file that ends in a line comment from swallowing the first statement of
  // the next one.
  for (const auto& name : ASchemaFiles) script += SqliteSchema(name) + "\n";
  Run(APath, script, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void RunSql(const std::string& APath, const std::string& AScript) {
  Run(APath, AScript, SQLITE_OPEN_READWRITE);
}

std::string SqliteScalar(const std::string& AFolder, const std::string& ADatabase,
                         const std::string& ASql) {
  // The connection needs a server clock, and this one holds a default DateTime, so ASql should not
  // depend on the current time.
  const FixedClock clock(DateTime{});
  auto connection = db::MakeConnection(db::SqliteSettings(AFolder, ADatabase), clock);
  connection->Connect();
  const db::ResultSet row = connection->Query(ASql);
  // The column is looked up by its position and then read by its name, so ASql needs no particular
  // alias.
  return row.AsString(row.Columns().at(0));
}

db::ConnectionSettings AccountSettings(const std::string& AServer, const std::string& ADatabase,
                                       const std::string& APassword) {
  db::ConnectionSettings settings;
  settings.provider = "SQL Server";
  settings.server = AServer;
  settings.login = "sa";
  settings.password = APassword;
  settings.database = ADatabase;
  return settings;
}

}  // namespace nvq::test
