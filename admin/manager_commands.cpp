// A manager and the store rows written together, listed together and removed together.
#include "admin/manager_commands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

#include "platform/text.h"
#include "queue/sms_const.h"
#include "admin/command_helpers.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

// Keeps managers and their stores in two tables of a business database, joined by the manager's
// id. Each command opens the named database and requires both of these tables before it touches
// them. Adding and removing change both tables inside one transaction, so that a manager and the
// store rows stay in step. Doubtful phone numbers and store codes only cause a warning on the
// error stream; empty ones are refused or dropped.
const std::vector<std::string> kTables = {"tbQZNYetkiliKullanici", "tbQZNYetkiliKullaniciDepo"};

struct TAddOptions {
  std::string Database;
  std::string Phone;
  // Filled by splitting at commas: KDK,MDA gives two entries, not yet trimmed.
  std::vector<std::string> Stores;
};

// The store codes of the ERP (tbDepo), trimmed and in small letters; empty when the table is not there.
std::vector<std::string> KnownStores(db::Connection& AConnection) {
  std::vector<std::string> stores;
  try {
    for (db::ResultSet rows = AConnection.Query("SELECT sDepo FROM tbDepo"); !rows.Eof(); rows.Next())
      stores.push_back(ToLowerAscii(Trim(rows.AsString("sDepo"))));
  } catch (const db::DatabaseError& error) {
    // Other database errors, such as a missing tbDepo, just leave the list empty, since the codes
    // serve only for a warning. An error that ends database work is passed on, as the steps after
    // this one need the connection.
    if (error.EndsDatabaseWork()) throw;
  }
  return stores;
}

void AddManager(TAdminContext& AContext, const TAddOptions& AOptions) {
  // Phone and stores are checked before the database is opened, so a usage error costs no
  // connection.
  const std::string phone = Trim(AOptions.Phone);
  if (phone.empty()) throw TUsageError("--phone boş olamaz");
  std::vector<std::string> stores;
  // Blank entries are dropped, so "KDK, ,MDA" gives KDK and MDA.
  for (const std::string& store : AOptions.Stores)
    if (!Trim(store).empty()) stores.push_back(Trim(store));
  // Catches a value made up of blanks and commas, of which nothing is left after the loop above.
  if (stores.empty()) throw TUsageError("--stores en az bir mağaza kodu almalı (ör. KDK,MDA)");
  // Stored as given all the same: the operator may know a number the rule does not.
  if (std::string normalized = phone; !NormalizeGsm(normalized))
    std::cerr << "Uyarı: '" << phone << "' kullanılabilir bir cep telefonu numarası değil "
                 "(ör. 05321234567 ya da +905321234567); özet bu numaraya gönderilemeyebilir\n";

  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, kTables);
  const std::vector<std::string> known = KnownStores(*connection);
  // An empty list of known stores means there is nothing to compare with, so no warning is given.
  // Small letters are used only for the comparison; the code is stored as typed, so "kdk" matches
  // KDK but stays "kdk".
  for (const std::string& store : stores)
    if (!known.empty() && std::find(known.begin(), known.end(), ToLowerAscii(store)) == known.end())
      std::cerr << "Uyarı: '" << store << "' ERP'nin mağazaları (tbDepo) arasında yok; özetlerde yer almaz\n";

  // Opened only after the checks and warnings, so it spans just the inserts. Both must come before
  // Commit, or a manager could be left without stores.
  db::Transaction transaction(*connection);
  // The manager has to go in first, because the store rows need the id this insert returns.
  const int64_t id =
      connection->PrepareInsert("tbQZNYetkiliKullanici", {"cep_telefonu"}, "id")->Insert({phone});
  // One set of parameters for each store, run through a single prepared statement: id 7 with
  // KDK,MDA gives the rows (7, KDK) and (7, MDA).
  std::vector<db::Params> rows;
  for (const std::string& store : stores)
    rows.push_back({{"yetkili_kullanici_id", id}, {"depo_kodu", store}});
  connection->Prepare(db::InsertSql("tbQZNYetkiliKullaniciDepo", {"yetkili_kullanici_id", "depo_kodu"}))
      ->ExecuteRows(rows);
  transaction.Commit();
  AContext.Out() << "Yönetici " << id << " eklendi: " << phone << ", " << stores.size()
                 << " mağaza.\n";
}

void ListManagers(TAdminContext& AContext, const std::string& ADatabase) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, kTables);
  // The store lists are gathered first, keyed by manager id, so two queries are enough however
  // many managers there are.
  std::map<int64_t, std::string> stores;
  for (db::ResultSet rows = connection->Query(
           "SELECT yetkili_kullanici_id, depo_kodu FROM tbQZNYetkiliKullaniciDepo ORDER BY id");
       !rows.Eof(); rows.Next()) {
    std::string& list = stores[rows.AsInteger("yetkili_kullanici_id")];
    // The comma goes in only when the list already has text: KDK and then MDA gives "KDK, MDA".
    list += (list.empty() ? "" : ", ") + rows.AsString("depo_kodu");
  }
  TTextTable table({"id", "cep telefonu", "mağazalar"});
  // A manager without store rows is still listed: looking up an id the map does not have gives
  // empty text.
  for (db::ResultSet rows = connection->Query("SELECT id, cep_telefonu FROM tbQZNYetkiliKullanici ORDER BY id");
       !rows.Eof(); rows.Next())
    table.AddRow({rows.AsString("id"), rows.AsString("cep_telefonu"), stores[rows.AsInteger("id")]});
  if (table.Empty()) AContext.Out() << ADatabase << ": mağaza özetlerini alan yönetici yok.\n";
  else table.Print(AContext.Out());
}

void RemoveManager(TAdminContext& AContext, const std::string& ADatabase, int64_t AId) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, kTables);
  db::Transaction transaction(*connection);
  // The store rows go first, while the manager they refer to still exists. At this point it is not
  // yet known whether AId is a manager at all.
  connection->Execute("DELETE FROM tbQZNYetkiliKullaniciDepo WHERE yetkili_kullanici_id = :id", {{"id", AId}});
  // A count of 0 means there is no such manager. The exception leaves before Commit, so the DELETE
  // above is not committed either.
  if (connection->Execute("DELETE FROM tbQZNYetkiliKullanici WHERE id = :id", {{"id", AId}}) == 0)
    throw TAdminError(ADatabase + ": " + std::to_string(AId) + " numaralı yönetici yok; 'postilla-admin "
                      "manager list " + ADatabase + "' ile bakın");
  transaction.Commit();
  AContext.Out() << "Yönetici " << AId << " ve mağazaları silindi.\n";
}

}  // namespace

void AddManagerCommands(TCommand& ARoot, TAdminContext& AContext) {
  TCommand& manager = ARoot.AddCommand(
      "manager", "Mağaza satış özetlerini alan yöneticiler ve mağazaları (tbQZNYetkiliKullanici)");
  manager.RequireSubcommand();

  // Shared with the callback, because the parser fills in the fields after this function has
  // returned.
  auto add = std::make_shared<TAddOptions>();
  TCommand& addCommand = manager.AddCommand("add", "Yönetici ve sorumlu olduğu mağazaları ekler");
  addCommand.Option("veritabani", add->Database, "Veri tabanının adı").Required();
  addCommand.Option("--phone", add->Phone, "Cep telefonu (özet bu numaraya olduğu gibi gider)")
      .Required();
  addCommand.Option("--stores", add->Stores, "Virgülle ayrılmış mağaza kodları (tbDepo.sDepo)")
      .Delimiter(',')
      .Required();
  addCommand.OnChosen([&AContext, add] { AddManager(AContext, *add); });

  AddNamedCommand(manager, "list", "Yöneticileri ve mağazalarını gösterir",
                  [&AContext](const std::string& ADatabase) { ListManagers(AContext, ADatabase); });

  // AddNamedCommand's callback receives only the database name, so the id reaches it through this
  // shared value. The callback must read it when it runs, not when it is created, as it is still 0
  // then.
  auto removeId = std::make_shared<int64_t>(0);
  TCommand& remove = AddNamedCommand(manager, "remove", "Yöneticiyi ve mağazalarını siler",
                                     [&AContext, removeId](const std::string& ADatabase) {
                                       RemoveManager(AContext, ADatabase, *removeId);
                                     });
  // Added after the name that AddNamedCommand sets up, and required, so the starting 0 is not
  // taken for an id the operator gave.
  remove.Option("id", *removeId, "Yöneticinin numarası (manager list)").Required();
}

}  // namespace nvq::admin
