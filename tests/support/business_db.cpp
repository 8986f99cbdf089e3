// SQLite database files for the suites.
#include "tests/support/business_db.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

void Run(const std::string& APath, const std::string& AScript, int AFlags) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(APath.c_str(), &raw, AFlags, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  if (opened != SQLITE_OK)
    throw std::runtime_error("cannot open " + APath + ": " + sqlite3_errstr(opened));
  char* message = nullptr;
  if (sqlite3_exec(raw, AScript.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(raw);
    sqlite3_free(message);
    throw std::runtime_error("SQL script failed on " + APath + ": " + text);
  }
}

}  // namespace

std::string SqliteSchema(const std::string& AName) {
  const std::string path = std::string(NVQ_SOURCE_DIR) + "/schema/sqlite/" + AName;
  if (!FileExists(path)) throw std::runtime_error("no schema file " + path);
  return ReadFile(path);
}

void CreateDatabase(const std::string& APath, const std::vector<std::string>& ASchemaFiles) {
  std::string script;
  for (const auto& name : ASchemaFiles) script += SqliteSchema(name) + "\n";
  Run(APath, script, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void RunSql(const std::string& APath, const std::string& AScript) {
  Run(APath, AScript, SQLITE_OPEN_READWRITE);
}

db::ConnectionSettings SqliteSettings(const std::string& AFolder, const std::string& ADatabase) {
  db::ConnectionSettings settings;
  settings.provider = "SQLite";
  settings.server = "sqlite:" + AFolder;
  settings.database = ADatabase;
  return settings;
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
