// The queue sender: waiting rows out in slices, each claimed before it is sent; the gateway's
// message ids and results back in, one transaction per slice.
#include "gateway/sms_gonder.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "gateway/answer_rows.h"
#include "gateway/api_service.h"
#include "gateway/gateway_error.h"
#include "gateway/xml_documents.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

// The rows of a slice that is left in doubt, for the run log.
std::string InDoubtText(size_t ACount, const std::string& ACause) {
  return std::to_string(ACount) +
         " mesaj belirsiz durumda bırakıldı (durum 2): ağ geçidi göndermiş olabilir, tekrar "
         "gönderilmeyecek. Neden: " +
         ACause;
}

// The run log's note on rows whose number or text is not valid UTF-8: how many, and the
// first five ids.
std::string BadUtf8Note(const std::vector<int64_t>& AIds) {
  std::string list;
  for (size_t i = 0; i < AIds.size() && i < 5; ++i) list += (i ? ", " : "") + std::to_string(AIds[i]);
  if (AIds.size() > 5) list += ", ...";
  return std::to_string(AIds.size()) +
         " mesajın metni ya da numarası geçerli UTF-8 olmadığı için gönderilmedi (durum 2; id: " +
         list + ")";
}

db::Value OptionalText(const char* AText) { return AText ? db::Value(std::string(AText)) : db::Value(); }

// A waiting row whose sending time has come (:simdi, the local clock), and one whose window
// closed before it could go.
constexpr const char* kWindowOpen = "(gonderme_baslangic IS NULL OR gonderme_baslangic <= :simdi)";
constexpr const char* kWindowPassed = "hemen_gonder = 0 AND gonderme_bitis < :simdi";

// The in-doubt state a claim writes; every later change of a claimed row expects it.
constexpr const char* kClaimSql =
    "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, gonderme_tarihi = "
    ":gonderme_tarihi WHERE id = :id AND durum = 0";
constexpr const char* kSettleSql =
    "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, rapor_id = :rapor_id, "
    "gonderme_tarihi = :gonderme_tarihi WHERE id = :id AND durum = 2 AND aciklama = :belirsiz";

}  // namespace

TSMSGonder::TSMSGonder(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
                       ApiServiceSoap& AGateway, int APaketBoyutu, const Clock& AClock)
    : FConnection(AConnection),
      FSMSAyarlari(ASMSAyarlari),
      FGateway(AGateway),
      FPaketBoyutu(APaketBoyutu),
      FClock(AClock),
      FStatements(AConnection) {}

// Every change of a claimed row's state is one statement text: prepared once per run, its
// rows carried in one message.
db::Params TSMSGonder::RowState(int64_t AId, TMesajDurumu ADurum, db::Value AAciklama,
                                db::Value ARaporId, db::Value AGondermeTarihi) {
  return {{"durum", int64_t{Ordinal(ADurum)}},
          {"aciklama", std::move(AAciklama)},
          {"rapor_id", std::move(ARaporId)},
          {"gonderme_tarihi", std::move(AGondermeTarihi)},
          {"id", AId},
          {"belirsiz", std::string(kBelirsizGonderim)}};
}

int64_t TSMSGonder::Settle(const std::vector<db::Params>& ARows) {
  if (ARows.empty()) return 0;
  return FStatements.Get(kSettleSql).ExecuteRows(ARows);
}

void TSMSGonder::SettleAll(const std::vector<TRow>& ARows, TMesajDurumu ADurum,
                           const char* AAciklama) {
  std::vector<db::Params> rows;
  rows.reserve(ARows.size());
  for (const TRow& row : ARows)
    rows.push_back(RowState(row.Id, ADurum, OptionalText(AAciklama), db::Value(), db::Value()));
  db::Transaction transaction(FConnection);
  Settle(rows);
  transaction.Commit();
}

db::TClaimSql TSMSGonder::WaitingRowsClaim(bool AResuming, int ARows) {
  db::TClaimSql claim;
  claim.Table = "tbQZNListe";
  claim.Key = "id";
  claim.Set = "durum = :durum, aciklama = :aciklama, gonderme_tarihi = :gonderme_tarihi";
  // "+id" (the same value on every engine): the bound on the id must not draw SQLite's planner
  // to a walk by id, where a first slice would read and sort every waiting row; the index of
  // the waiting rows gives them in order.
  claim.Where = std::string("durum = 0 AND +id <= :son AND ") + kWindowOpen;
  // Past the last row claimed: rows the walk went by (not due yet, set aside, claimed by
  // another runner) are not read again. The form lets the state index seek to the place.
  if (AResuming)
    claim.Where += " AND kayit_tarihi >= :kayit_tarihi AND (kayit_tarihi > :kayit_tarihi OR id > :sonraki)";
  claim.Guard = "durum = 0";
  claim.OrderBy = "kayit_tarihi, id";
  claim.Rows = ARows;
  claim.Returned = "id, gsm, mesaj, kayit_tarihi";
  return claim;
}

TSMSGonder::TSlice TSMSGonder::ClaimSlice(TWalk& AWalk) {
  TSlice slice;
  slice.ClaimedAt = FClock.Now();
  const db::TClaimSql claim = WaitingRowsClaim(AWalk.KayitTarihi.has_value(), FPaketBoyutu);
  db::Params params = {{"durum", int64_t{Ordinal(TMesajDurumu::mdHata)}},
                       {"aciklama", std::string(kBelirsizGonderim)},
                       {"gonderme_tarihi", slice.ClaimedAt},
                       {"son", AWalk.Son},
                       {"simdi", AWalk.Simdi}};
  if (AWalk.KayitTarihi) {
    params.push_back({"kayit_tarihi", *AWalk.KayitTarihi});
    params.push_back({"sonraki", AWalk.Id});
  }

  // The database returns claimed rows in no set order; they go out in record order:
  // kayit_tarihi as the database orders it (NULL first, texts and ISO date-times by their
  // characters), then id.
  struct TClaimed {
    std::pair<std::string, int64_t> Order;
    bool NullDate;
    db::Value KayitTarihi;
    TRow Row;
  };
  std::vector<TClaimed> rows;
  auto take = [&](const db::ResultSet& ARow) {
    const bool nullDate = ARow.IsNull("kayit_tarihi");
    const int64_t id = ARow.AsInteger("id");
    rows.push_back({{nullDate ? std::string() : "1" + ARow.AsString("kayit_tarihi"), id},
                    nullDate,
                    ARow.Get("kayit_tarihi"),
                    {id, ARow.AsString("gsm"), ARow.AsString("mesaj")}});
  };
  const db::Dialect& dialect = FConnection.SqlDialect();
  if (dialect.ReturnsChangedRows()) {
    for (db::ResultSet claimed = FConnection.Query(dialect.ClaimRows(claim), params); !claimed.Eof();
         claimed.Next())
      take(claimed);
  } else {
    db::ResultSet candidates = FConnection.Query(
        dialect.FirstRows("SELECT " + claim.Returned + " FROM tbQZNListe WHERE " + claim.Where +
                              " ORDER BY " + claim.OrderBy,
                          claim.Rows),
        params);
    for (; !candidates.Eof(); candidates.Next())
      if (ClaimRow(candidates.AsInteger("id"), slice.ClaimedAt)) take(candidates);
  }
  std::sort(rows.begin(), rows.end(),
            [](const TClaimed& A, const TClaimed& B) { return A.Order < B.Order; });
  if (!rows.empty()) {
    // Rows without a date come first; while the last claimed has none, the walk starts over
    // (claimed rows have left state 0, so it still moves on).
    if (rows.back().NullDate)
      AWalk.KayitTarihi.reset();
    else
      AWalk.KayitTarihi = rows.back().KayitTarihi;
    AWalk.Id = rows.back().Row.Id;
  }
  slice.Claimed = rows.size();
  std::vector<db::Params> setAside;
  for (TClaimed& row : rows) {
    if (IsValidUtf8(row.Row.Gsm) && IsValidUtf8(row.Row.Mesaj)) {
      slice.Rows.push_back(std::move(row.Row));
      continue;
    }
    slice.SetAside.push_back(row.Row.Id);
    setAside.push_back(RowState(row.Row.Id, TMesajDurumu::mdHata,
                                std::string(kGecersizKarakter), db::Value(), db::Value()));
  }
  Settle(setAside);
  return slice;
}

bool TSMSGonder::ClaimRow(int64_t AId, const DateTime& AClaimedAt) {
  return FStatements.Get(kClaimSql).Execute({{"durum", int64_t{Ordinal(TMesajDurumu::mdHata)}},
                                             {"aciklama", std::string(kBelirsizGonderim)},
                                             {"gonderme_tarihi", AClaimedAt},
                                             {"id", AId}}) == 1;
}

TSMSGonder::TSlice TSMSGonder::ClaimRows(const std::vector<TRow>& ARows) {
  TSlice slice;
  slice.ClaimedAt = FClock.Now();
  // The claim is on disk before the slice goes out: no failure of the machine can undo it.
  db::Transaction transaction(FConnection, db::TDurability::duDurable);
  for (const TRow& row : ARows)
    if (ClaimRow(row.Id, slice.ClaimedAt)) slice.Rows.push_back(row);
  transaction.Commit();
  return slice;
}

TSMSGonder::TSliceResult TSMSGonder::SendSlice(const TSlice& ASlice,
                                               const std::optional<std::string>& AOneText,
                                               const DateTime& APlannedDate, TTally& ATally,
                                               const std::function<void()>& AClaimNext) {
  const std::vector<TRow>& rows = ASlice.Rows;
  TSendSMS request(AOneText.has_value());
  if (AOneText) request.SetMessageText(*AOneText);
  request.SetPlannedSendingDate(APlannedDate);
  std::unordered_set<int64_t> ids;
  ids.reserve(rows.size());
  for (const TRow& row : rows) {
    ids.insert(row.Id);
    request.AddSMSItem(row.Gsm, std::to_string(row.Id), row.Mesaj, "");
  }

  // Puts the slice back to waiting; should even that fail, the rows stay in doubt.
  auto backToWaiting = [&]() {
    try {
      SettleAll(rows, TMesajDurumu::mdBeklemede, nullptr);
    } catch (const db::DatabaseError& error) {
      throw db::DatabaseError(InDoubtText(rows.size(), error.what()), error.Scope());
    }
  };

  TSendSMSResponse response;
  bool loggedIn = false;
  try {
    loggedIn = LoginAndSendSMS(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                               FSMSAyarlari.KanalKodu, FSMSAyarlari.Developer, request, response);
  } catch (const TGatewayError& error) {
    // A failed login, a request that never left or one refused as a whole: nothing was sent.
    if (!error.InDoubt()) {
      backToWaiting();
      throw;
    }
    throw TGatewayError(InDoubtText(rows.size(), error.what()));
  }
  if (!loggedIn) {
    backToWaiting();
    FNotes.push_back("Ağ geçidi girişi reddetti; mesajlar bekliyor");
    return TSliceResult::srRefused;
  }
  if (!response.HasResponseCode())
    throw TGatewayError(InDoubtText(rows.size(), "ağ geçidinin gönderim yanıtı okunamadı"));
  if (response.ResponseCode() <= 0) {
    backToWaiting();
    FNotes.push_back("Ağ geçidi gönderimi kabul etmedi (RTCD " +
                     std::to_string(response.ResponseCode()) + "); mesajlar bekliyor");
    return TSliceResult::srRefused;
  }

  // The answer's item for each row; of two items for one row the later wins.
  TAnswerRows answerRows(std::move(ids));
  std::unordered_map<int64_t, const TSendSMSResponseItem*> answers;
  for (const TSendSMSResponseItem& item : response.ResponseList()) {
    int64_t id = 0;
    if (answerRows.Find(item.ExternalId, id)) answers[id] = &item;
  }
  std::vector<db::Params> updates;
  updates.reserve(answers.size());
  TTally tally;
  for (const TRow& row : rows) {
    const auto found = answers.find(row.Id);
    if (found == answers.end()) continue;
    const TSendSMSResponseItem& item = *found->second;
    const bool refused = item.MessageId < 0;
    updates.push_back(RowState(row.Id, refused ? TMesajDurumu::mdHata : TMesajDurumu::mdGonderildi,
                               item.ReturnValue, int64_t{item.MessageId}, ASlice.ClaimedAt));
    ++tally.Toplam;
    ++(refused ? tally.Basarisiz : tally.Basarili);
  }
  const bool everyRowAnswered = answers.size() == rows.size();
  int64_t saved = 0;
  try {
    const bool claims = everyRowAnswered && AClaimNext;
    db::Transaction transaction(
        FConnection, claims ? db::TDurability::duDurable : db::TDurability::duAsConnection);
    saved = Settle(updates);
    if (claims) AClaimNext();
    transaction.Commit();
  } catch (const db::DatabaseError& error) {
    throw db::DatabaseError(InDoubtText(rows.size(), error.what()), error.Scope());
  }
  ATally.Toplam += tally.Toplam;
  ATally.Basarili += tally.Basarili;
  ATally.Basarisiz += tally.Basarisiz;
  if (saved < static_cast<int64_t>(updates.size()))
    FNotes.push_back(std::to_string(updates.size() - static_cast<size_t>(saved)) +
                     " mesajın ağ geçidi yanıtı yazılmadı: satırlar bu arada belirsiz durumdan "
                     "çıkarılmış (başka bir çalışma ya da kullanıcı)");

  const std::string badIds = answerRows.BadIdsText();
  if (!everyRowAnswered)
    throw TGatewayError(InDoubtText(rows.size() - answers.size(),
                                    "ağ geçidi gönderimi kabul etti ama yanıtı bu mesajlardan söz "
                                    "etmedi" + (badIds.empty() ? "" : "; " + badIds)));
  if (!badIds.empty()) FNotes.push_back(badIds);
  return TSliceResult::srAccepted;
}

bool TSMSGonder::AnythingToDo(db::Connection& AConnection, const DateTime& ANow) {
  return db::AnyRow(AConnection,
                    std::string("SELECT id FROM tbQZNListe WHERE durum = 0 AND (") + kWindowOpen +
                        " OR (" + kWindowPassed + "))",
                    {{"simdi", ANow}});
}

bool TSMSGonder::SMSGonder() {
  FNotes.clear();
  TWalk walk;
  walk.Simdi = FClock.Now();
  TSlice slice;
  int64_t closed = 0;
  {
    db::Transaction transaction(FConnection, db::TDurability::duDurable);
    closed = FConnection.Execute(
        std::string("UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE durum = 0 "
                    "AND ") +
            kWindowPassed,
        {{"durum", int64_t{Ordinal(TMesajDurumu::mdHata)}},
         {"aciklama", std::string(kPencereKapandi)},
         {"simdi", walk.Simdi}});
    // Rows queued after this moment wait for the next run.
    const db::ResultSet last = FConnection.Query("SELECT MAX(id) AS son FROM tbQZNListe");
    if (!last.Eof() && !last.IsNull("son")) {
      walk.Son = last.AsInteger("son");
      slice = ClaimSlice(walk);
    }
    transaction.Commit();
  }
  if (closed > 0)
    FNotes.push_back(std::to_string(closed) +
                     " mesajın gönderim penceresi gönderilemeden kapandı; gönderilmedi (durum 2)");
  TTally tally;
  while (true) {
    // The slice's claim is committed: what it set aside is told.
    if (!slice.SetAside.empty()) FNotes.push_back(BadUtf8Note(slice.SetAside));
    // A slice shorter than the slice size was the last one: no further claim is needed.
    const bool finalSlice = slice.Claimed < static_cast<size_t>(FPaketBoyutu);
    TSlice next;
    if (slice.Rows.empty()) {
      if (finalSlice) return true;
      db::Transaction transaction(FConnection, db::TDurability::duDurable);
      next = ClaimSlice(walk);
      transaction.Commit();
    } else {
      std::function<void()> claimNext;
      if (!finalSlice) claimNext = [&] { next = ClaimSlice(walk); };
      if (SendSlice(slice, std::nullopt, DateTime::FromParts(1900, 1, 1), tally, claimNext) ==
          TSliceResult::srRefused)
        return false;
      if (finalSlice) return true;
    }
    slice = std::move(next);
  }
}

bool TSMSGonder::SMSItemListesiGonder(const std::vector<TSMSItem>& ASMSItemList, bool AOneToMany,
                                      int& Toplam, int& Basarili, int& Basarisiz) {
  Toplam = Basarili = Basarisiz = 0;
  FNotes.clear();
  std::optional<std::string> oneText;
  if (AOneToMany && !ASMSItemList.empty()) {
    // A one-to-N request carries one text for every recipient: it can only stand for items
    // that all say the same, and it must say it.
    for (const TSMSItem& item : ASMSItemList)
      if (item.Mesaj != ASMSItemList.front().Mesaj)
        throw std::runtime_error(
            "Tek metinli toplu gönderimde bütün mesajların metni aynı olmalı; hiçbir kayıt eklenmedi");
    oneText = ASMSItemList.front().Mesaj;
  }
  DateTime planned = DateTime::FromParts(1900, 1, 1);
  for (const TSMSItem& item : ASMSItemList)
    if (!item.HemenGonder) planned = item.GondermeBaslangic;

  // All rows are queued together, before anything is sent.
  std::vector<TRow> rows;
  std::vector<int64_t> badIds;
  {
    db::Transaction transaction(FConnection);
    const std::unique_ptr<db::InsertStatement> insert = FConnection.PrepareInsert(
        "tbQZNListe",
        {"mesaj_grubu", "gsm", "mesaj", "durum", "rapor_id", "aciklama", "hemen_gonder",
         "gonderme_baslangic", "kayit_tarihi", "gonderme_tarihi"},
        "id");
    for (const TSMSItem& item : ASMSItemList) {
      const bool usable = IsValidUtf8(item.GSM) && IsValidUtf8(item.Mesaj);
      const int64_t id = insert->Insert(
          {int64_t{Ordinal(item.MesajGrubu)}, item.GSM, item.Mesaj,
           int64_t{Ordinal(usable ? TMesajDurumu::mdBeklemede : TMesajDurumu::mdHata)},
           db::Value(), usable ? db::Value() : db::Value(std::string(kGecersizKarakter)),
           int64_t{item.HemenGonder ? 1 : 0},
           item.HemenGonder ? db::Value() : db::Value(item.GondermeBaslangic), item.KayitTarihi,
           FClock.Now()});
      if (usable)
        rows.push_back({id, item.GSM, item.Mesaj});
      else
        badIds.push_back(id);
    }
    transaction.Commit();
  }
  if (!badIds.empty())
    FNotes.push_back(BadUtf8Note(badIds));

  TTally tally;
  auto report = [&]() {
    Toplam = tally.Toplam;
    Basarili = tally.Basarili;
    Basarisiz = tally.Basarisiz;
  };
  const size_t sliceSize = static_cast<size_t>(FPaketBoyutu);
  for (size_t start = 0; start < rows.size(); start += sliceSize) {
    TSliceResult result = TSliceResult::srAccepted;
    try {
      const TSlice slice = ClaimRows(std::vector<TRow>(
          rows.begin() + start, rows.begin() + std::min(rows.size(), start + sliceSize)));
      if (!slice.Rows.empty()) result = SendSlice(slice, oneText, planned, tally, nullptr);
    } catch (...) {
      report();
      throw;
    }
    if (result == TSliceResult::srRefused) {
      report();
      return false;
    }
  }
  report();
  return true;
}

}  // namespace nvq
