// Choosing the rows, confirming, and the update that puts exactly the rows shown back.
#include "admin/requeue_command.h"

#include <istream>
#include <map>
#include <memory>
#include <ostream>

#include "dispatcher/leased_connection.h"
#include "platform/text.h"
#include "platform/turkish_case.h"
#include "queue/message_names.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

struct TRequeueOptions {
  std::string Database;
  bool InDoubt = false;
  std::vector<int64_t> Ids;
  std::string Group;
  std::string Since;
  bool Yes = false;
};

// A statement takes at most 2,100 values on SQL Server.
constexpr size_t kMostIds = 1000;

// A group by its number or its name ("Alışveriş", case ignored).
int64_t GroupOrdinal(const std::string& AGroup) {
  const std::string wanted = Trim(AGroup);
  for (int ordinal = 0; ordinal <= static_cast<int>(TMesajGrubu::mgOnOdemeliSiparis); ++ordinal)
    if (std::to_string(ordinal) == wanted || EqualsNoCase(MesajGrubuAdi(ordinal), wanted))
      return ordinal;
  std::string known;
  for (int ordinal = 1; ordinal <= static_cast<int>(TMesajGrubu::mgOnOdemeliSiparis); ++ordinal)
    known += (known.empty() ? "" : ", ") + std::to_string(ordinal) + " " + MesajGrubuAdi(ordinal);
  throw TUsageError("Bilinmeyen mesaj grubu '" + AGroup + "'. Gruplar: " + known);
}

// The rows a requeue may take (always in state 2) and the state-2 rows of the same scope it
// leaves: rows in doubt unless asked for by --in-doubt, and rows a run would set aside again at
// once (window over, text or number not valid UTF-8).
struct TSelection {
  std::string Chosen;
  std::string LeftOut;
  db::Params Params;
  // What a chosen row must still be when it is updated: in state 2 and of the chosen kind.
  // Its id, group and queueing time stand for the rest of the choice, which cannot change.
  std::string Guard;
  db::Params GuardParams;
};

TSelection Selection(const TRequeueOptions& AOptions) {
  const bool byIds = !AOptions.Ids.empty();
  const bool byGroup = !AOptions.Group.empty() || !AOptions.Since.empty();
  if (byIds && byGroup) throw TUsageError("--ids ile --group/--since birlikte verilemez");
  if (!byIds && !byGroup && !AOptions.InDoubt)
    throw TUsageError("Hangi mesajlar? --in-doubt, --ids LİSTE ya da --group G --since ZAMAN verin");
  // The state as a literal: SQLite finds the index of the rows in state 2 only so.
  const std::string inStateTwo = "durum = " + std::to_string(Ordinal(TMesajDurumu::mdHata));
  std::string scope = inStateTwo;
  const db::Params kindParams = {{"belirsiz", std::string(kBelirsizGonderim)},
                                 {"pencere", std::string(kPencereKapandi)},
                                 {"gecersiz", std::string(kGecersizKarakter)}};
  db::Params params = kindParams;
  if (byIds) {
    if (AOptions.Ids.size() > kMostIds)
      throw TUsageError("--ids en çok " + std::to_string(kMostIds) +
                        " numara alır; daha çoğu için --group ve --since kullanın");
    std::string list;
    for (size_t i = 0; i < AOptions.Ids.size(); ++i) {
      const std::string name = "id" + std::to_string(i);
      list += (i ? ", :" : ":") + name;
      params.push_back({name, AOptions.Ids[i]});
    }
    scope += " AND id IN (" + list + ")";
  } else if (byGroup) {
    if (AOptions.Group.empty() || AOptions.Since.empty())
      throw TUsageError("--group ile --since birlikte verilmeli");
    const std::optional<DateTime> since = DateTime::ParseWritten(AOptions.Since);
    if (!since)
      throw TUsageError("--since 'GG.AA.YYYY SS:DD', 'YYYY-AA-GG' ya da 'YYYY-AA-GG SS:DD' biçiminde "
                        "olmalı: '" + AOptions.Since + "'");
    scope += " AND mesaj_grubu = :grup AND kayit_tarihi >= :since";
    params.push_back({"grup", GroupOrdinal(AOptions.Group)});
    params.push_back({"since", *since});
  }
  const std::string kind = AOptions.InDoubt
                               ? "COALESCE(aciklama, '') = :belirsiz"
                               : "COALESCE(aciklama, '') NOT IN (:belirsiz, :pencere, :gecersiz)";
  return {scope + " AND " + kind, scope + " AND NOT (" + kind + ")", params,
          inStateTwo + " AND " + kind, kindParams};
}

// "evet" or "hayır" from the operator; a closed input is no answer.
bool Confirmed(TAdminContext& AContext, size_t ACount) {
  AContext.Out() << ACount << " mesaj yeniden kuyruğa alınacak ve bir sonraki çalışmada "
                  "gönderilecek. Onaylıyor musunuz? (evet/hayır): " << std::flush;
  std::string answer;
  if (!std::getline(AContext.In(), answer))
    throw TUsageError("Onay okunamadı (standart girdi kapalı); sormadan değiştirmek için --yes");
  return ParseYesNo(answer).value_or(false);
}

void ShowLeftOut(TAdminContext& AContext, db::Connection& AConnection, const TSelection& ASelection) {
  TTextTable table({"bırakılan", "açıklama", "mesaj sayısı"});
  for (db::ResultSet rows = AConnection.Query(
           "SELECT aciklama, COUNT(*) AS n FROM tbQZNListe WHERE " + ASelection.LeftOut +
               " GROUP BY aciklama ORDER BY aciklama",
           ASelection.Params);
       !rows.Eof(); rows.Next()) {
    const std::string why = rows.AsString("aciklama");
    table.AddRow({why == kBelirsizGonderim ? "belirsiz: yalnız --in-doubt ile"
                                           : "bir çalışma hemen yine bırakır",
                  why, rows.AsString("n")});
  }
  if (table.Empty()) return;
  AContext.Out() << "Seçime uyan ama yeniden kuyruğa alınmayacak mesajlar:\n";
  table.Print(AContext.Out());
}

void Requeue(TAdminContext& AContext, const TRequeueOptions& AOptions) {
  const TSelection selection = Selection(AOptions);
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, {"tbQZNListe"});
  ShowLeftOut(AContext, *connection, selection);
  std::vector<int64_t> ids;
  std::map<std::pair<int64_t, std::string>, int64_t> shown;
  for (db::ResultSet rows = connection->Query("SELECT id, mesaj_grubu, aciklama FROM tbQZNListe WHERE " +
                                                  selection.Chosen + " ORDER BY id",
                                              selection.Params);
       !rows.Eof(); rows.Next()) {
    ids.push_back(rows.AsInteger("id"));
    ++shown[{rows.AsInteger("mesaj_grubu"), rows.AsString("aciklama")}];
  }
  if (ids.empty())
    throw TAdminError(AOptions.Database +
                      ": seçime uyan, yeniden gönderilebilecek (durum 2) mesaj yok; hiçbir satır "
                      "değiştirilmedi");
  TTextTable table({"grup", "açıklama", "mesaj sayısı"});
  for (const auto& [key, count] : shown)
    table.AddRow({MesajGrubuAdi(static_cast<int>(key.first)), key.second, std::to_string(count)});
  table.Print(AContext.Out());
  if (!AOptions.Yes && !Confirmed(AContext, ids.size())) {
    AContext.Out() << "Vazgeçildi; hiçbir satır değiştirilmedi.\n";
    return;
  }

  // A run working on the database may be sending the very rows it has just marked in doubt:
  // the update waits for no run, it refuses while one holds the database's lease, and no run
  // works on the database until it is done. The lease lives in the database itself, so this
  // holds for runs of any machine and whatever this shell's environment.
  const std::unique_ptr<TDatabaseLease> lease = AContext.TakeLease(AOptions.Database);
  TLeasedConnection leased(*connection, *lease);

  // Exactly the rows shown, and only while they are still as they were.
  std::vector<db::Params> updates;
  updates.reserve(ids.size());
  for (const int64_t id : ids) {
    db::Params row = selection.GuardParams;
    row.push_back({"satir", id});
    row.push_back({"bekleme", int64_t{Ordinal(TMesajDurumu::mdBeklemede)}});
    updates.push_back(std::move(row));
  }
  db::Transaction transaction(leased);
  const int64_t changed =
      leased
          .Prepare("UPDATE tbQZNListe SET durum = :bekleme, aciklama = NULL, rapor_id = NULL, "
                   "gonderme_tarihi = NULL WHERE id = :satir AND " + selection.Guard)
          ->ExecuteRows(updates);
  transaction.Commit();
  AContext.Out() << changed << " mesaj yeniden kuyruğa alındı (durum 0).\n";
  if (changed < static_cast<int64_t>(ids.size()))
    AContext.Out() << ids.size() - changed
                   << " mesaj bu arada değişmişti; onlara dokunulmadı.\n";
}

}  // namespace

void AddRequeueCommand(TCommand& ARoot, TAdminContext& AContext) {
  auto options = std::make_shared<TRequeueOptions>();
  TCommand& requeue = ARoot.AddCommand(
      "requeue", "Gönderilmemiş (durum 2) mesajları yeniden kuyruğa alır; durum 1 ve 3'e dokunmaz");
  requeue.Option("veritabani", options->Database, "Veri tabanının adı").Required();
  requeue.Flag("--in-doubt", options->InDoubt,
               "Belirsiz mesajlar (ağ geçidine ulaşmış olabilir: yalnız gitmediğinden "
               "eminseniz); --ids ya da --group ile birlikte onların arasından seçer");
  requeue.Option("--ids", options->Ids, "Virgülle ayrılmış mesaj numaraları (id)").Delimiter(',');
  requeue.Option("--group", options->Group, "Mesaj grubu (numarası ya da adı)");
  requeue.Option("--since", options->Since, "Bu andan sonra kuyruğa girenler (GG.AA.YYYY[ SS:DD] ya da YYYY-AA-GG[ SS:DD])");
  requeue.Flag("--yes", options->Yes, "Onay sormadan");
  requeue.OnChosen([&AContext, options] { Requeue(AContext, *options); });
}

}  // namespace nvq::admin
