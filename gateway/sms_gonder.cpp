// The queue sender: waiting rows out, the gateway's message ids and results back in.
#include "gateway/sms_gonder.h"

#include <stdexcept>
#include <unordered_set>

#include "gateway/answer_rows.h"
#include "gateway/api_service.h"
#include "gateway/xml_documents.h"

namespace nvq {
namespace {

struct TSendTally {
  int Toplam = 0;
  int Basarili = 0;
  int Basarisiz = 0;
};

// Saves the answer's message id and RESULT text into each answered row of ABatch, one update
// (one commit) per item, the later of two items for the same row winning.
TSendTally SaveSendAnswer(db::Connection& AConnection, const TSendSMSResponse& AResponse,
                          std::unordered_set<int64_t> ABatch) {
  TAnswerRows rows(std::move(ABatch));
  TSendTally tally;
  const std::unique_ptr<db::Statement> update = AConnection.Prepare(
      db::UpdateRowSql("tbQZNListe", {"rapor_id", "aciklama", "durum"}, "id"));
  for (const TSendSMSResponseItem& item : AResponse.ResponseList()) {
    int64_t id = 0;
    if (!rows.Find(item.ExternalId, id)) continue;
    const bool refused = item.MessageId < 0;
    const TMesajDurumu durum = refused ? TMesajDurumu::mdHata : TMesajDurumu::mdGonderildi;
    update->Execute({{"rapor_id", int64_t{item.MessageId}},
                     {"aciklama", item.ReturnValue},
                     {"durum", int64_t{Ordinal(durum)}},
                     {"id", id}});
    ++tally.Toplam;
    ++(refused ? tally.Basarisiz : tally.Basarili);
  }
  rows.ThrowForBadIds();
  return tally;
}

}  // namespace

TSMSGonder::TSMSGonder(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
                       const TGatewaySettings& AGateway, const Clock& AClock)
    : FConnection(AConnection), FSMSAyarlari(ASMSAyarlari), FGateway(AGateway), FClock(AClock) {}

bool TSMSGonder::SMSGonder() {
  // Only the columns the request needs: a large queue is held in memory once, not twice.
  db::ResultSet batch = FConnection.Query(
      "SELECT id, gsm, mesaj FROM tbQZNListe WHERE durum = 0 ORDER BY kayit_tarihi");
  if (batch.Eof()) return true;
  TSendSMS request(false);
  std::unordered_set<int64_t> ids;
  ids.reserve(batch.RowCount());
  for (; !batch.Eof(); batch.Next()) {
    const int64_t id = batch.AsInteger("id");
    ids.insert(id);
    request.AddSMSItem(batch.AsString("gsm"), std::to_string(id), batch.AsString("mesaj"), "");
  }
  batch = db::ResultSet();

  TSendSMSResponse response;
  if (!LoginAndSendSMS(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                       FSMSAyarlari.KanalKodu, FSMSAyarlari.Developer, request, response) ||
      response.ResponseCode() <= 0)
    return false;
  SaveSendAnswer(FConnection, response, std::move(ids));
  return true;
}

bool TSMSGonder::SMSItemListesiGonder(const std::vector<TSMSItem>& ASMSItemList, bool AOneToMany,
                                      int& Toplam, int& Basarili, int& Basarisiz) {
  Toplam = Basarili = Basarisiz = 0;
  TSendSMS request(AOneToMany);
  if (AOneToMany && !ASMSItemList.empty()) {
    // A one-to-N request carries one text for every recipient: it can only stand for items
    // that all say the same, and it must say it.
    for (const TSMSItem& item : ASMSItemList)
      if (item.Mesaj != ASMSItemList.front().Mesaj)
        throw std::runtime_error(
            "Tek metinli toplu gönderimde bütün mesajların metni aynı olmalı; hiçbir kayıt eklenmedi");
    request.SetMessageText(ASMSItemList.front().Mesaj);
  }

  const std::unique_ptr<db::InsertStatement> insert = FConnection.PrepareInsert(
      "tbQZNListe",
      {"mesaj_grubu", "gsm", "mesaj", "durum", "rapor_id", "aciklama", "hemen_gonder",
       "gonderme_baslangic", "kayit_tarihi", "gonderme_tarihi"},
      "id");
  std::unordered_set<int64_t> ids;
  for (const TSMSItem& item : ASMSItemList) {
    const int64_t id = insert->Insert(
        {int64_t{Ordinal(item.MesajGrubu)}, item.GSM, item.Mesaj,
         int64_t{Ordinal(TMesajDurumu::mdBeklemede)}, db::Value(), db::Value(),
         int64_t{item.HemenGonder ? 1 : 0},
         item.HemenGonder ? db::Value() : db::Value(item.GondermeBaslangic), item.KayitTarihi,
         FClock.Now()});
    if (!item.HemenGonder) request.SetPlannedSendingDate(item.GondermeBaslangic);
    ids.insert(id);
    request.AddSMSItem(item.GSM, std::to_string(id), item.Mesaj, "");
  }
  if (ASMSItemList.empty()) return true;

  TSendSMSResponse response;
  if (!LoginAndSendSMS(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                       FSMSAyarlari.KanalKodu, FSMSAyarlari.Developer, request, response) ||
      response.ResponseCode() <= 0)
    return false;
  const TSendTally tally = SaveSendAnswer(FConnection, response, std::move(ids));
  Toplam = tally.Toplam;
  Basarili = tally.Basarili;
  Basarisiz = tally.Basarisiz;
  return true;
}

}  // namespace nvq
