// The queue sender: waiting rows out in slices, each under its committed intent; the
// gateway's message ids and results back in, one transaction per slice.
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

}  // namespace

TSMSGonder::TSMSGonder(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
                       const TGatewaySettings& AGateway, const Clock& AClock)
    : FConnection(AConnection),
      FSMSAyarlari(ASMSAyarlari),
      FGateway(AGateway),
      FClock(AClock),
      FStatements(AConnection) {}

// Every change of a row's state, before and after sending, is one statement text: prepared
// once per run, its rows carried in one message.
db::Params TSMSGonder::RowState(int64_t AId, TMesajDurumu ADurum, db::Value AAciklama,
                                db::Value ARaporId, db::Value AGondermeTarihi) {
  return {{"durum", int64_t{Ordinal(ADurum)}},
          {"aciklama", std::move(AAciklama)},
          {"rapor_id", std::move(ARaporId)},
          {"gonderme_tarihi", std::move(AGondermeTarihi)},
          {"id", AId}};
}

void TSMSGonder::WriteRowStates(const std::vector<db::Params>& ARows) {
  db::Transaction transaction(FConnection);
  FStatements
      .Get(db::UpdateRowSql("tbQZNListe", {"durum", "aciklama", "rapor_id", "gonderme_tarihi"}, "id"))
      .ExecuteRows(ARows);
  transaction.Commit();
}

void TSMSGonder::SetRows(const std::vector<TRow>& ARows, TMesajDurumu ADurum,
                         const char* AAciklama, const std::optional<DateTime>& AGondermeTarihi) {
  std::vector<db::Params> rows;
  rows.reserve(ARows.size());
  for (const TRow& row : ARows)
    rows.push_back(RowState(row.Id, ADurum, OptionalText(AAciklama), db::Value(),
                            AGondermeTarihi ? db::Value(*AGondermeTarihi) : db::Value()));
  WriteRowStates(rows);
}

void TSMSGonder::SetAsideBadRows(std::vector<TRow>& ARows) {
  const auto bad = std::stable_partition(ARows.begin(), ARows.end(), [](const TRow& ARow) {
    return IsValidUtf8(ARow.Gsm) && IsValidUtf8(ARow.Mesaj);
  });
  if (bad == ARows.end()) return;
  const std::vector<TRow> badRows(bad, ARows.end());
  ARows.erase(bad, ARows.end());
  SetRows(badRows, TMesajDurumu::mdHata, kGecersizKarakter, std::nullopt);
  std::vector<int64_t> ids;
  for (const TRow& row : badRows) ids.push_back(row.Id);
  FNotes.push_back(BadUtf8Note(ids));
}

TSMSGonder::TSliceResult TSMSGonder::SendSlice(const std::vector<TRow>& ARows,
                                               const std::optional<std::string>& AOneText,
                                               const DateTime& APlannedDate, TTally& ATally) {
  TSendSMS request(AOneText.has_value());
  if (AOneText) request.SetMessageText(*AOneText);
  request.SetPlannedSendingDate(APlannedDate);
  std::unordered_set<int64_t> ids;
  ids.reserve(ARows.size());
  for (const TRow& row : ARows) {
    ids.insert(row.Id);
    request.AddSMSItem(row.Gsm, std::to_string(row.Id), row.Mesaj, "");
  }

  // Puts the slice back to waiting; should even that fail, the rows stay in doubt.
  auto backToWaiting = [&]() {
    try {
      SetRows(ARows, TMesajDurumu::mdBeklemede, nullptr, std::nullopt);
    } catch (const db::DatabaseError& error) {
      throw db::DatabaseError(InDoubtText(ARows.size(), error.what()), error.Scope());
    }
  };

  bool intent = false;
  DateTime sentAt;
  TSendSMSResponse response;
  bool loggedIn = false;
  try {
    loggedIn = LoginAndSendSMS(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                               FSMSAyarlari.KanalKodu, FSMSAyarlari.Developer, request, response,
                               [&]() {
                                 sentAt = FClock.Now();
                                 SetRows(ARows, TMesajDurumu::mdHata, kBelirsizGonderim, sentAt);
                                 intent = true;
                               });
  } catch (const TGatewayError& error) {
    if (!intent) throw;  // the login failed: nothing of the slice was sent
    if (!error.InDoubt()) {
      backToWaiting();
      throw;
    }
    throw TGatewayError(InDoubtText(ARows.size(), error.what()));
  }
  if (!loggedIn) {
    FNotes.push_back("Ağ geçidi girişi reddetti; mesajlar bekliyor");
    return TSliceResult::srRefused;
  }
  if (!response.HasResponseCode())
    throw TGatewayError(InDoubtText(ARows.size(), "ağ geçidinin gönderim yanıtı okunamadı"));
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
  for (const TRow& row : ARows) {
    const auto found = answers.find(row.Id);
    if (found == answers.end()) continue;
    const TSendSMSResponseItem& item = *found->second;
    const bool refused = item.MessageId < 0;
    updates.push_back(RowState(row.Id, refused ? TMesajDurumu::mdHata : TMesajDurumu::mdGonderildi,
                               item.ReturnValue, int64_t{item.MessageId}, sentAt));
    ++tally.Toplam;
    ++(refused ? tally.Basarisiz : tally.Basarili);
  }
  try {
    WriteRowStates(updates);
  } catch (const db::DatabaseError& error) {
    throw db::DatabaseError(InDoubtText(ARows.size(), error.what()), error.Scope());
  }
  ATally.Toplam += tally.Toplam;
  ATally.Basarili += tally.Basarili;
  ATally.Basarisiz += tally.Basarisiz;

  const std::string badIds = answerRows.BadIdsText();
  if (answers.size() < ARows.size())
    throw TGatewayError(InDoubtText(ARows.size() - answers.size(),
                                    "ağ geçidi gönderimi kabul etti ama yanıtı bu mesajlardan söz "
                                    "etmedi" + (badIds.empty() ? "" : "; " + badIds)));
  if (!badIds.empty()) FNotes.push_back(badIds);
  return TSliceResult::srAccepted;
}

bool TSMSGonder::SMSGonder() {
  FNotes.clear();
  const DateTime now = FClock.Now();
  const int64_t closed = FConnection.Execute(
      "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE durum = 0 AND "
      "hemen_gonder = 0 AND gonderme_bitis < :simdi",
      {{"durum", int64_t{Ordinal(TMesajDurumu::mdHata)}},
       {"aciklama", std::string(kPencereKapandi)},
       {"simdi", now}});
  if (closed > 0)
    FNotes.push_back(std::to_string(closed) +
                     " mesajın gönderim penceresi gönderilemeden kapandı; gönderilmedi (durum 2)");

  // Rows queued after this moment wait for the next run.
  const db::ResultSet last = FConnection.Query("SELECT MAX(id) AS son FROM tbQZNListe");
  if (last.Eof() || last.IsNull("son")) return true;
  const int64_t son = last.AsInteger("son");
  const std::string sliceSql = FConnection.SqlDialect().FirstRows(
      "SELECT id, gsm, mesaj FROM tbQZNListe WHERE durum = 0 AND id <= :son AND "
      "(hemen_gonder <> 0 OR gonderme_baslangic IS NULL OR gonderme_baslangic <= :simdi) "
      "ORDER BY kayit_tarihi, id",
      FGateway.PaketBoyutu);
  TTally tally;
  while (true) {
    // Every slice leaves state 0 (answered, in doubt or set aside) before the next is read,
    // or the sending ends.
    std::vector<TRow> rows;
    {
      db::ResultSet slice = FConnection.Query(sliceSql, {{"son", son}, {"simdi", now}});
      rows.reserve(slice.RowCount());
      for (; !slice.Eof(); slice.Next())
        rows.push_back({slice.AsInteger("id"), slice.AsString("gsm"), slice.AsString("mesaj")});
    }
    if (rows.empty()) return true;
    // A slice shorter than the slice size was the last one: no further read is needed.
    const bool finalSlice = rows.size() < static_cast<size_t>(FGateway.PaketBoyutu);
    SetAsideBadRows(rows);
    if (!rows.empty() && SendSlice(rows, std::nullopt, DateTime::FromParts(1900, 1, 1), tally) ==
                             TSliceResult::srRefused)
      return false;
    if (finalSlice) return true;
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
  const size_t sliceSize = static_cast<size_t>(FGateway.PaketBoyutu);
  for (size_t start = 0; start < rows.size(); start += sliceSize) {
    const std::vector<TRow> slice(rows.begin() + start,
                                  rows.begin() + std::min(rows.size(), start + sliceSize));
    TSliceResult result = TSliceResult::srRefused;
    try {
      result = SendSlice(slice, oneText, planned, tally);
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
