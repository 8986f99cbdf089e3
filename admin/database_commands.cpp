// The rows of tbQZNVeriTabani, and a connection test that says what it found.
#include "admin/database_commands.h"

#include <memory>
#include <ostream>

#include "admin/command_helpers.h"
#include "admin/secret_input.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

// Keeps the list of business databases in a table of the control database and tests the connection
// to one of them. AddDatabaseCommands only sets up the subcommands; the work is done later in
// their callbacks, which take the control database, input and output from the shared AContext.
// Removing, enabling and disabling first make sure that the name is listed, while adding makes
// sure that it is not. Only the test opens a business database; the others work on its row in the
// list.
struct TAddOptions {
  std::string Name;
  std::string Server;
  std::string Login;
  std::string Description;
  // Held as the exception, so a row added without the flag is active; AddDatabase turns the value
  // round for the aktif column.
  bool Inactive = false;
};

void ListDatabases(TAdminContext& AContext) {
  TTextTable table({"id", "veritabanı", "sunucu", "kullanıcı", "etkin", "açıklama"});
  // SELECT * brings the parola column along too. Keep it out of the cells built below, since they
  // are printed. A NULL in aktif is shown as "hayır", the same as 0.
  for (db::ResultSet rows = AContext.Control().Query("SELECT * FROM tbQZNVeriTabani ORDER BY id");
       !rows.Eof(); rows.Next())
    table.AddRow({rows.AsString("id"), rows.AsString("veritabani"), rows.AsString("sunucu"),
                  rows.AsString("kullanici_adi"),
                  !rows.IsNull("aktif") && rows.AsInteger("aktif") != 0 ? "evet" : "hayır",
                  rows.AsString("aciklama")});
  if (table.Empty()) {
    AContext.Out() << "Tanımlı veri tabanı yok; 'postilla-admin db add' ile ekleyin.\n";
    return;
  }
  table.Print(AContext.Out());
}

// The row itself is not needed: a result that is at its end straight after the query means that
// the name is not there.
bool Exists(TAdminContext& AContext, const std::string& AName) {
  return !AContext.Control()
              .Query("SELECT id FROM tbQZNVeriTabani WHERE veritabani = :ad", {{"ad", AName}})
              .Eof();
}

// The name is checked for being empty and for being taken before the password is read, so nobody
// types a password for a row that is then refused.
void AddDatabase(TAdminContext& AContext, const TAddOptions& AOptions) {
  if (AOptions.Name.empty()) throw TUsageError("Veri tabanı adı boş olamaz");
  if (Exists(AContext, AOptions.Name))
    throw TAdminError("'" + AOptions.Name + "' adlı veri tabanı zaten tanımlı");
  // A login goes with a password; an embedded database or a trusted login needs none.
  const std::string password =
      AOptions.Login.empty() ? "" : ReadSecret(AContext.In(), AOptions.Login + " parolası: ");
  // The values go in as parameters, so quotes in a name or description need no escaping. Without
  // --inactive, aktif becomes 1.
  AContext.Control().Execute(
      "INSERT INTO tbQZNVeriTabani (aktif, sunucu, kullanici_adi, parola, veritabani, aciklama) "
      "VALUES (:aktif, :sunucu, :kullanici_adi, :parola, :veritabani, :aciklama)",
      {{"aktif", int64_t{AOptions.Inactive ? 0 : 1}},
       {"sunucu", AOptions.Server},
       {"kullanici_adi", AOptions.Login},
       {"parola", password},
       {"veritabani", AOptions.Name},
       {"aciklama", AOptions.Description}});
  AContext.Out() << "'" << AOptions.Name << "' eklendi"
                 << (AOptions.Inactive ? " (etkin değil)" : "") << ".\n";
}

// Called only for its exception; the settings are dropped. Without it, a mistyped name would make
// the DELETE or UPDATE match no row, and the command would still report success.
void RequireExisting(TAdminContext& AContext, const std::string& AName) {
  AContext.BusinessSettings(AName);  // throws, listing the names there are
}

void RemoveDatabase(TAdminContext& AContext, const std::string& AName) {
  RequireExisting(AContext, AName);
  AContext.Control().Execute("DELETE FROM tbQZNVeriTabani WHERE veritabani = :ad", {{"ad", AName}});
  AContext.Out() << "'" << AName << "' listeden çıkarıldı (veri tabanının kendisine dokunulmadı).\n";
}

// Serves both enable and disable. Repeating either one writes the same value again and does no
// harm.
void SetActive(TAdminContext& AContext, const std::string& AName, bool AActive) {
  RequireExisting(AContext, AName);
  AContext.Control().Execute("UPDATE tbQZNVeriTabani SET aktif = :aktif WHERE veritabani = :ad",
                             {{"aktif", int64_t{AActive ? 1 : 0}}, {"ad", AName}});
  AContext.Out() << "'" << AName << "' " << (AActive ? "etkinleştirildi" : "devre dışı bırakıldı")
                 << ".\n";
}

// Prints what it finds as it goes and leaves the error for missing tables to the very end, so the
// operator sees the whole report and the command still fails.
void TestDatabase(TAdminContext& AContext, const std::string& AName) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AName);
  AContext.Out() << "'" << AName << "' bağlantısı kuruldu ("
                 << connection->SqlDialect().SchemaFamily() << ").\n";
  // The number present is worked out from what is missing: with 10 system tables and 2 missing,
  // the line shows 8/10.
  const std::vector<std::string> missing = MissingTables(*connection);
  AContext.Out() << "Sistem tabloları: " << SystemTables().size() - missing.size() << "/"
                 << SystemTables().size() << " mevcut\n";
  for (const std::string& table : missing) AContext.Out() << "  eksik: " << table << "\n";
  // The queue is counted only if its table is there. Otherwise the query would fail, and its error
  // would take the place of the advice to run init.
  if (std::find(missing.begin(), missing.end(), "tbQZNListe") == missing.end()) {
    TTextTable table({"durum", "mesaj sayısı"});
    for (db::ResultSet rows = connection->Query(
             "SELECT durum, COUNT(*) AS n FROM tbQZNListe GROUP BY durum ORDER BY durum");
         !rows.Eof(); rows.Next())
      table.AddRow({rows.AsString("durum"), rows.AsString("n")});
    if (table.Empty()) AContext.Out() << "Kuyruk boş.\n";
    else table.Print(AContext.Out());
  }
  // Must stay after the queue counts, because nothing below a throw is printed.
  if (!missing.empty())
    throw TAdminError("'" + AName + "': eksik tablolar var; 'postilla-admin init " + AName +
                      "' ile oluşturun");
}

}  // namespace

// The callbacks hold AContext by reference, so it must outlive the command tree they are stored
// in.
void AddDatabaseCommands(TCommand& ARoot, TAdminContext& AContext) {
  TCommand& db = ARoot.AddCommand("db", "İşletme veri tabanlarının listesi (tbQZNVeriTabani)");
  db.RequireSubcommand();

  db.AddCommand("list", "Tanımlı veri tabanlarını gösterir (parolalar gösterilmez)")
      .OnChosen([&AContext] { ListDatabases(AContext); });

  // The options are filled in when the command line is parsed, after this function has returned,
  // so a local struct would be gone by then. The callback's copy of the pointer keeps it alive.
  auto options = std::make_shared<TAddOptions>();
  TCommand& add = db.AddCommand(
      "add", "Veri tabanı ekler. --login verilirse parola istemden ya da standart girdiden okunur");
  add.Option("veritabani", options->Name, "Veri tabanının adı").Required();
  add.Option("--server", options->Server,
             "Sunucu metni: \"sqlite:KLASÖR\", \"odbc:BAĞLANTI\" ya da SQL Server adı")
      .Required();
  add.Option("--login", options->Login, "SQL Server kullanıcı adı");
  add.Option("--description", options->Description, "Açıklama");
  add.Flag("--inactive", options->Inactive, "Etkin olmadan ekler");
  add.OnChosen([&AContext, options] { AddDatabase(AContext, *options); });

  AddNamedCommand(db, "remove", "Veri tabanını listeden çıkarır",
                  [&AContext](const std::string& AName) { RemoveDatabase(AContext, AName); });
  AddNamedCommand(db, "enable", "Veri tabanını etkinleştirir",
                  [&AContext](const std::string& AName) { SetActive(AContext, AName, true); });
  AddNamedCommand(db, "disable", "Veri tabanını devre dışı bırakır",
                  [&AContext](const std::string& AName) { SetActive(AContext, AName, false); });
  AddNamedCommand(db, "test", "Bağlanır; sistem tablolarını ve kuyruğu gösterir",
                  [&AContext](const std::string& AName) { TestDatabase(AContext, AName); });
}

}  // namespace nvq::admin
