// Checking a definition against the database before it is stored, listing and removing.
#include "admin/query_commands.h"

#include <algorithm>
#include <memory>

#include "platform/text.h"
#include "platform/utf8.h"
#include "triggers/query_definition.h"
#include "triggers/scheduled_query_text.h"
#include "triggers/trigger_descriptor.h"
#include "admin/command_helpers.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"
#include "admin/trigger_catalog.h"

namespace nvq::admin {
namespace {

// Adds, lists, re-labels and deletes the stored queries of a business database. AddQueryCommands
// registers the subcommands, and each callback opens its own connection and checks the tables it
// needs before touching them. Adding is the long path: the arguments and the definition file are
// checked first, the SQL is built from the definition, CheckAgainstDatabase tries it in a
// transaction that is rolled back, and only then is the row inserted. What is stored is the
// definition itself, so listing has to load it again to find the query's name. This setting serves
// both to parse the run time and to show it.
const TSetting kRunTime = {"saat", TSettingKind::skTime, "Her gün çalıştığı dakika"};

// The command-line values of one add. Message holds the argument as typed, which may only point to
// a file or to standard input; AddQuery resolves it. Without further flags a query is switched on
// and commercial.
struct TAddOptions {
  std::string Database;
  std::string DefinitionFile;
  std::string Time;
  std::string Message;
  std::string PhoneColumn;
  bool Off = false;
  std::string Kind = "ticari";
};

// The stored form of a query's consent kind: 1 commercial, 0 informational.
int64_t KindValue(const std::string& AKind) {
  // Blanks around the word and ASCII case do not matter: " Ticari " gives 1. Anything else, an
  // empty text included, is refused rather than given a default.
  const std::string kind = ToLowerAscii(Trim(AKind));
  if (kind == "ticari") return 1;
  if (kind == "bilgi" || kind == "bilgilendirme") return 0;
  throw TUsageError("Tür '" + AKind + "' geçersiz: ticari ya da bilgilendirme bekleniyor");
}

// Commercial is the fallback: a table without the column and a NULL both read as "ticari", and
// only a stored 0 reads as informational. Listing needs this because it does not call
// RequireProgramTables.
std::string KindName(const db::ResultSet& ARow) {
  if (!ARow.HasColumn("ticari")) return "ticari";
  return !ARow.IsNull("ticari") && ARow.AsInteger("ticari") == 0 ? "bilgilendirme" : "ticari";
}

// Runs the query once, in a transaction that is rolled back, to see that it runs, reads and
// has the phone column and every column the template names.
void CheckAgainstDatabase(db::Connection& AConnection, const std::string& ASql,
                          const TAddOptions& AOptions) {
  // A COMMIT inside the text would end the transaction opened below and make its rollback
  // worthless, so such a text is refused before anything runs.
  if (const std::string word = TransactionControlWord(ASql); !word.empty())
    throw TAdminError("Sorgu metninde işlem denetimi var (" + word +
                      "); kayıtlı sorgular yalnızca okur. Hiçbir şey kaydedilmedi");
  // There is no Commit in this function, so every way out, success included, ends in the rollback.
  // Declared before the result, it is also destroyed after it: the result set is released first.
  db::Transaction transaction(AConnection);
  const db::ResultSet result = [&] {
    // Only a database error is reworded here, with the server's own message kept in it. The lambda
    // lets the result be const although its creation sits in a try block.
    try {
      return AConnection.QueryVerbatim(ASql);
    } catch (const db::DatabaseError& error) {
      throw TAdminError("Sorgu veri tabanında çalışmadı: " + std::string(error.what()) +
                        "; hiçbir şey kaydedilmedi");
    }
  }();
  // Trimmed just as AddQuery trims it for the insert, so the name that is checked is the name that
  // is stored.
  if (!result.HasColumn(Trim(AOptions.PhoneColumn))) {
    std::string columns;
    for (const std::string& column : result.Columns()) columns += (columns.empty() ? "" : ", ") + column;
    throw TAdminError("Telefon sütunu '" + AOptions.PhoneColumn + "' sorgunun sonucunda yok; sütunlar: " +
                      columns + ". Hiçbir şey kaydedilmedi");
  }
  if (result.Columns().empty())
    throw TAdminError("Sorgu satır döndürmüyor (bir SELECT olmalı); hiçbir şey kaydedilmedi");
  // Works on the resolved template. With the columns ad and gsm, a template naming {{ad}} and
  // {{tutar}} is refused because of tutar.
  const std::vector<std::string> unknown = UnknownPlaceholders(AOptions.Message, result.Columns());
  if (!unknown.empty())
    throw TAdminError("Mesajdaki " + PlaceholderList(unknown) +
                      " sorgunun sonucunda sütun olarak yok; yer tutucular sonuç sütunlarıdır. "
                      "Hiçbir şey kaydedilmedi");
}

// All checks that need no database come first, so a bad time, kind, template or definition fails
// before a connection is opened. Nothing is written until the insert at the end.
void AddQuery(TAdminContext& AContext, const TAddOptions& AOptions) {
  const db::Value runTime = ParseSettingValue(kRunTime, AOptions.Time);
  const int64_t kind = KindValue(AOptions.Kind);
  const std::string message = ReadTemplateArgument(AContext.In(), AOptions.Message);
  // Tested after the template has been read, so an empty file or empty standard input is refused
  // like an empty argument.
  if (Trim(message).empty()) throw TUsageError("Mesaj boş olamaz");
  if (Trim(AOptions.PhoneColumn).empty()) throw TUsageError("--phone-column boş olamaz");
  const std::string definition = ReadFileText(AOptions.DefinitionFile, "Tanım dosyası");
  // Stored as text: every backend keeps UTF-8 as it is.
  if (!IsValidUtf8(definition))
    throw TAdminError("Tanım dosyası UTF-8 değil (" + AOptions.DefinitionFile +
                      "); UTF-8 olarak kaydedip yeniden deneyin");
  std::string sql;
  std::string name;
  // Loading the name and building the SQL both prove the definition usable; a failure in either is
  // reported with the file's name.
  try {
    name = LoadQueryDefinition(definition).SorguAdi();
    sql = BuildQueryText(definition);
  } catch (const std::runtime_error& error) {
    throw TAdminError("Tanım okunamadı (" + AOptions.DefinitionFile + "): " + error.what());
  }
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, {"tbQZNSorguListesi"});
  RequireProgramTables(*connection, AOptions.Database);
  // The check must see the real template. Given "@mesaj.txt", AOptions.Message is only that
  // reference, and the placeholders inside the file would go unchecked. The copy also leaves the
  // caller's options as they were.
  TAddOptions checked = AOptions;
  checked.Message = message;
  CheckAgainstDatabase(*connection, sql, checked);
  // The values stand in the order of the column list, so a column added to one must be added at
  // the same place in the other. The definition is stored, not the SQL built from it.
  const int64_t id =
      connection
          ->PrepareInsert("tbQZNSorguListesi",
                          {"otomatik_calistir", "saat", "xml", "mesaj", "cep_telefonu_alani",
                           "ticari"},
                          "id")
          ->Insert({int64_t{AOptions.Off ? 0 : 1}, runTime, definition, message,
                    Trim(AOptions.PhoneColumn), kind});
  AContext.Out() << "Sorgu " << id << " (" << name << ") eklendi: her gün "
                 << ShowSettingValue(kRunTime, runTime)
                 << (AOptions.Off ? " (kapalı; açmak için yeniden ekleyin)" : "") << ".\n";
}

void ListQueries(TAdminContext& AContext, const std::string& ADatabase) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, {"tbQZNSorguListesi"});
  TTextTable table({"id", "ad", "açık", "saat", "son çalışma", "telefon sütunu", "tür", "mesaj"});
  for (db::ResultSet rows = connection->Query("SELECT * FROM tbQZNSorguListesi ORDER BY id");
       !rows.Eof(); rows.Next()) {
    std::string name;
    // One unreadable definition must not stop the list: its error takes the place of the name, and
    // the row keeps its id, so it can still be removed.
    try {
      name = LoadQueryDefinition(rows.AsString("xml")).SorguAdi();
    } catch (const std::exception& error) {
      name = std::string("(tanım okunamadı: ") + error.what() + ")";
    }
    std::string message = rows.AsString("mesaj");
    // A line break inside a message would split its table row, so it is shown as a blank. Only
    // this copy changes, not the stored text.
    std::replace(message.begin(), message.end(), '\n', ' ');
    // NULL is tested before the number is read; NULL and any number other than 1 show as off.
    table.AddRow({rows.AsString("id"), name,
                  !rows.IsNull("otomatik_calistir") && rows.AsInteger("otomatik_calistir") == 1 ? "evet" : "hayır",
                  ShowSettingValue(kRunTime, rows.Get("saat")), rows.AsString("son_gonderme_tarihi"),
                  rows.AsString("cep_telefonu_alani"), KindName(rows), message});
  }
  if (table.Empty()) AContext.Out() << ADatabase << ": kayıtlı sorgu yok.\n";
  else table.Print(AContext.Out());
}

void SetQueryKind(TAdminContext& AContext, const std::string& ADatabase, int64_t AId,
                  const std::string& AKind) {
  const int64_t kind = KindValue(AKind);
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, {"tbQZNSorguListesi"});
  // Needed before the UPDATE below names the ticari column, which KindName allows to be absent.
  RequireProgramTables(*connection, ADatabase);
  // The result is the number of rows matched. SQL Server and SQLite also count a row whose value
  // stays the same, so 0 means that the id does not exist, not that the kind was already set.
  if (connection->Execute("UPDATE tbQZNSorguListesi SET ticari = :ticari WHERE id = :id",
                          {{"ticari", kind}, {"id", AId}}) == 0)
    throw TAdminError(ADatabase + ": " + std::to_string(AId) +
                      " numaralı sorgu yok; 'postilla-admin query list " + ADatabase + "' ile bakın");
  AContext.Out() << "Sorgu " << AId << ": " << (kind ? "ticari" : "bilgilendirme") << ".\n";
}

void RemoveQuery(TAdminContext& AContext, const std::string& ADatabase, int64_t AId) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, {"tbQZNSorguListesi"});
  // The deletion is immediate, with no question asked; an id that matches no row is an error, not
  // a silent success.
  if (connection->Execute("DELETE FROM tbQZNSorguListesi WHERE id = :id", {{"id", AId}}) == 0)
    throw TAdminError(ADatabase + ": " + std::to_string(AId) +
                      " numaralı sorgu yok; 'postilla-admin query list " + ADatabase + "' ile bakın");
  AContext.Out() << "Sorgu " << AId << " silindi.\n";
}

}  // namespace

// Each subcommand with values of its own keeps them in a shared_ptr that its callback also holds,
// because parsing writes into them after this function has returned. AContext is captured by
// reference and must outlive the commands.
void AddQueryCommands(TCommand& ARoot, TAdminContext& AContext) {
  TCommand& query = ARoot.AddCommand("query", "Zamanlanmış sorgular (tbQZNSorguListesi)");
  query.RequireSubcommand();

  auto add = std::make_shared<TAddOptions>();
  TCommand& addCommand = query.AddCommand(
      "add", "Tanım dosyasından (kök OzelSorgu) sorgu ekler; sorgu önce denenir, sonra kaydedilir");
  addCommand.Option("veritabani", add->Database, "Veri tabanının adı").Required();
  addCommand.Option("tanim", add->DefinitionFile, "Sorgunun tanım dosyası (XML)").Required();
  addCommand.Option("--time", add->Time, "Her gün çalışacağı saat (SS:DD)").Required();
  addCommand.Option("--message", add->Message,
                    "Mesaj şablonu: {{sütun}} yer tutucularıyla metin, @DOSYA ya da - (standart girdi)")
      .Required();
  addCommand.Option("--phone-column", add->PhoneColumn, "Cep telefonunu veren sonuç sütunu")
      .Required();
  addCommand.Flag("--off", add->Off, "Kapalı olarak ekler (otomatik çalışmaz)");
  addCommand.Option("--kind", add->Kind,
                    "ticari (öntanımlı: izin denetimi uygulanır) ya da bilgilendirme");
  addCommand.OnChosen([&AContext, add] { AddQuery(AContext, *add); });

  AddNamedCommand(query, "list", "Kayıtlı sorguları gösterir",
                  [&AContext](const std::string& ADatabase) { ListQueries(AContext, ADatabase); });

  auto removeId = std::make_shared<int64_t>(0);
  TCommand& remove = AddNamedCommand(query, "remove", "Sorguyu siler", [&AContext, removeId](const std::string& ADatabase) {
    RemoveQuery(AContext, ADatabase, *removeId);
  });
  remove.Option("id", *removeId, "Sorgunun numarası (query list)").Required();

  // First the query's id, second the kind as typed; SetQueryKind checks the word before it opens
  // the database.
  auto kind = std::make_shared<std::pair<int64_t, std::string>>();
  TCommand& kindCommand = AddNamedCommand(
      query, "kind", "Sorgunun mesajlarının türünü değiştirir: ticari ya da bilgilendirme",
      [&AContext, kind](const std::string& ADatabase) {
        SetQueryKind(AContext, ADatabase, kind->first, kind->second);
      });
  kindCommand.Option("id", kind->first, "Sorgunun numarası (query list)").Required();
  kindCommand.Option("tur", kind->second, "ticari ya da bilgilendirme").Required();
}

}  // namespace nvq::admin
