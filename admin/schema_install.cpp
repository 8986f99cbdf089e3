// Splitting the schema scripts and running them database by database.
#include "admin/schema_install.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "db/sqlite_connection.h"
#include "dispatcher/program_schema.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "admin/schema_texts.h"
#include "admin/system_tables.h"

namespace nvq::admin {
namespace {

// Installs or prints the database schema from the script texts built into the program. RunInit
// handles the control database first and then each business database: it picks the settings,
// creates an embedded file where asked, and either prints the scripts or runs them. SchemaScripts
// decides which scripts apply and in what order, and ScriptStatements cuts each one into pieces
// the server can take, at GO lines for SQL Server and at semicolons otherwise. A business database
// is finished by EnsureProgramSchema, which has to come after the scripts.
bool IsGoLine(const std::string& ALine) { return EqualsNoCase(Trim(ALine), "GO"); }

// True when the piece holds anything but blanks and comments.
bool HasStatement(const std::string& APiece) {
  for (size_t i = 0; i < APiece.size(); ++i) {
    // Jumps to the end of the comment's line, and the loop goes on behind the line break. A
    // comment with no line break after it is the end of the piece, so nothing can follow.
    if (APiece.compare(i, 2, "--") == 0) {
      i = APiece.find('\n', i);
      if (i == std::string::npos) return false;
    } else if (!std::isspace(static_cast<unsigned char>(APiece[i]))) {
      return true;
    }
  }
  return false;
}

// Splits at ';' outside '...', "..." and -- comments.
std::vector<std::string> SplitAtSemicolons(const std::string& AText) {
  std::vector<std::string> pieces;
  std::string current;
  char quote = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    // Inside quotes only the same quote character ends the text. A doubled quote closes and at
    // once reopens it, so 'it''s; ok' stays in one piece.
    if (quote) {
      current += c;
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
      current += c;
    } else if (c == '-' && i + 1 < AText.size() && AText[i + 1] == '-') {
      // The comment is copied whole, so neither a semicolon nor an apostrophe in it counts: "a; b
      // -- x; y" gives "a" and " b -- x; y". Stepping back to end - 1 lets the loop's own
      // increment land on the line break, which is then copied too.
      const size_t end = AText.find('\n', i);
      current += AText.substr(i, end == std::string::npos ? std::string::npos : end - i);
      if (end == std::string::npos) break;
      i = end - 1;
    } else if (c == ';') {
      pieces.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The text after the last semicolon is a piece as well, so a final statement needs no semicolon.
  // It is often blank; ScriptStatements drops it then.
  pieces.push_back(current);
  return pieces;
}

std::string Describe(const db::ConnectionSettings& AValues) {
  return Trim(AValues.server) + " / " + AValues.database;
}

void RunScript(TAdminContext& AContext, db::Connection& AConnection, const std::string& AScript,
               const std::string& AName) {
  const std::string family = AConnection.SqlDialect().SchemaFamily();
  // The family comes from the open connection, so the cutting fits the server that will run the
  // pieces. The first failing statement ends the script, and the error quotes at most 200 bytes of
  // it.
  for (const std::string& statement : ScriptStatements(SchemaTexts().at(AScript), family)) {
    try {
      AConnection.Execute(statement);
    } catch (const std::exception& error) {
      throw TAdminError(AName + ": " + AScript + " çalıştırılamadı: " + error.what() +
                        "\nKomut: " + Trim(statement).substr(0, 200));
    }
  }
  AContext.Out() << AName << ": " << AScript << " uygulandı\n";
}

void RunScripts(TAdminContext& AContext, db::Connection& AConnection, bool AControl,
                const std::string& AName) {
  for (const std::string& script : SchemaScripts(AConnection.SqlDialect().SchemaFamily(), AControl))
    RunScript(AContext, AConnection, script, AName);
}

// An embedded database's file, created with its folder when missing.
void CreateEmbeddedFile(const db::ConnectionSettings& AValues) {
  const std::string path = db::SqliteDatabasePath(AValues);
  // SQLite can create a missing file but not a missing folder, so the folder comes first: for
  // "/veri/magaza/a.db" it is "/veri/magaza".
  if (!EnsureFolder(path.substr(0, path.rfind('/'))))
    throw TAdminError("Klasör oluşturulamadı: " + path.substr(0, path.rfind('/')));
  db::CreateSqliteDatabaseFile(AValues);
}

void PrintScripts(TAdminContext& AContext, const std::string& AFamily, bool AControl,
                  const std::string& AName) {
  // Prints the texts uncut, GO lines included, since a client tool needs them to separate the
  // batches.
  for (const std::string& script : SchemaScripts(AFamily, AControl))
    AContext.Out() << "-- " << AName << ": " << script << "\n" << SchemaTexts().at(script) << "\n";
}

// The family of the server text without connecting, for --print.
std::string FamilyOf(const db::ConnectionSettings& AValues) {
  return db::IsSqliteServer(AValues.server) ? "sqlite" : "sqlserver";
}

}  // namespace

std::vector<std::string> ScriptStatements(const std::string& AScript, const std::string& AFamily) {
  std::vector<std::string> batches;
  std::string batch;
  size_t start = 0;
  // The <= lets the last line through even when it is empty. At the end of the text, find gives
  // npos, end becomes the size, and start moves one past it, which ends the loop.
  while (start <= AScript.size()) {
    size_t end = AScript.find('\n', start);
    if (end == std::string::npos) end = AScript.size();
    const std::string line = AScript.substr(start, end - start);
    // GO is a separator for client tools, not T-SQL, so it must never reach the server. It has to
    // stand alone on its line: "GO 5" stays part of the batch.
    if (AFamily == "sqlserver" && IsGoLine(line)) {
      batches.push_back(batch);
      batch.clear();
    } else {
      batch += line + "\n";
    }
    start = end + 1;
  }
  batches.push_back(batch);

  std::vector<std::string> statements;
  for (const std::string& piece : batches) {
    // A batch goes to SQL Server whole, with its semicolons, because statements such as CREATE
    // TRIGGER must begin their batch and contain semicolons themselves.
    if (AFamily == "sqlserver") {
      if (HasStatement(piece)) statements.push_back(piece);
      continue;
    }
    for (const std::string& statement : SplitAtSemicolons(piece))
      if (HasStatement(statement)) statements.push_back(statement);
  }
  return statements;
}

std::vector<std::string> SchemaScripts(const std::string& AFamily, bool AControl) {
  // The control database has a single script and no upgrades.
  if (AControl) return {AFamily + "/control.sql"};
  std::vector<std::string> scripts = {AFamily + "/system.sql"};
  for (const auto& [name, text] : SchemaTexts())
    if (name.rfind(AFamily + "/upgrade", 0) == 0) scripts.push_back(name);
  // system.sql stays first because the sort starts behind it. The upgrades follow in plain text
  // order, where "upgrade10" comes before "upgrade2", so numbers in their names need equal width.
  std::sort(scripts.begin() + 1, scripts.end());
  return scripts;
}

void RunInit(TAdminContext& AContext, const TInitRequest& ARequest) {
  if (ARequest.Control) {
    const db::ConnectionSettings values = AContext.ControlSettings();
    const std::string name = "denetim veri tabanı (" + Describe(values) + ")";
    // Printing works from the settings alone: FamilyOf judges by the server text, so no file is
    // created and no connection is opened.
    if (ARequest.Print) {
      PrintScripts(AContext, FamilyOf(values), true, name);
    } else {
      if (db::IsSqliteServer(values.server)) CreateEmbeddedFile(values);
      RunScripts(AContext, AContext.Control(), true, name);
    }
  }
  std::vector<std::string> databases = ARequest.Databases;
  // Asking for all databases replaces the named list; the two are not merged.
  if (ARequest.AllDatabases) databases = AContext.BusinessNames();
  if ((ARequest.Create || ARequest.SampleErp) && ARequest.Databases.empty())
    throw TUsageError("--create ve --sample-erp bir işletme veri tabanının adıyla verilir "
                      "(ör. postilla-admin init magaza --create)");
  for (const std::string& name : databases) {
    const db::ConnectionSettings values = AContext.BusinessSettings(name);
    const bool embedded = db::IsSqliteServer(values.server);
    // Sample rows and new files belong to embedded databases for trying things, never to a
    // business's real server.
    if ((ARequest.Create || ARequest.SampleErp) && !embedded)
      throw TUsageError(name + ": --create ve --sample-erp yalnız gömülü (sqlite:) veri tabanları "
                        "içindir; SQL Server veri tabanını yöneticisi oluşturur");
    // Leaves this database before the file check, so printing also works for an embedded database
    // that does not exist yet.
    if (ARequest.Print) {
      PrintScripts(AContext, FamilyOf(values), false, name);
      continue;
    }
    // Only a missing file needs --create; for an existing one the flag changes nothing. Stopping
    // here keeps a mistyped path from quietly becoming a new empty database.
    if (embedded && !std::filesystem::exists(db::SqliteDatabasePath(values))) {
      if (!ARequest.Create)
        throw TAdminError(name + ": veri tabanı dosyası yok (" + db::SqliteDatabasePath(values) +
                          "); boş bir gömülü veri tabanı oluşturmak için: postilla-admin init " + name +
                          " --create");
      CreateEmbeddedFile(values);
      AContext.Out() << name << ": " << db::SqliteDatabasePath(values) << " oluşturuldu\n";
    }
    const std::unique_ptr<db::Connection> connection =
        AContext.OpenBusiness(name, values, AContext.Environment().EmbeddedServerClock);
    // The sample rows come after the script that precedes them here, and both run before the
    // program's own scripts.
    if (ARequest.SampleErp) {
      RunScript(AContext, *connection, "sqlite/erp.sql", name);
      RunScript(AContext, *connection, "sqlite/sample_data.sql", name);
      AContext.Out() << name << ": ÖRNEK VERİ eklendi (adı 'Örnek' olan müşteriler, ORN mağazası); "
                        "gerçek bir işletmenin verisi değildir\n";
    }
    RunScripts(AContext, *connection, false, name);
    // The step every run takes, so that a run finds nothing left to do.
    try {
      EnsureProgramSchema(*connection);
    } catch (const std::exception& error) {
      throw TAdminError(name + ": " + error.what());
    }
    AContext.Out() << name << ": program tabloları güncel\n";
  }
}

}  // namespace nvq::admin
