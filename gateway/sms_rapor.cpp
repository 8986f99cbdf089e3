// The delivery report collector.
#include "gateway/sms_rapor.h"

#include <unordered_set>

#include "queue/sms_const.h"
#include "gateway/answer_rows.h"
#include "gateway/api_service.h"
#include "gateway/report_status_texts.h"
#include "gateway/xml_documents.h"

namespace nvq {

TSMSRapor::TSMSRapor(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
                     const TGatewaySettings& AGateway)
    : FConnection(AConnection), FSMSAyarlari(ASMSAyarlari), FGateway(AGateway) {}

bool TSMSRapor::RaporGetir() {
  db::ResultSet batch =
      FConnection.Query("SELECT id, rapor_id, gsm, durum, aciklama FROM tbQZNListe WHERE durum = 1");
  if (batch.Eof()) return true;
  TGetReport request;
  std::unordered_set<int64_t> ids;
  ids.reserve(batch.RowCount());
  for (; !batch.Eof(); batch.Next()) {
    const int64_t id = batch.AsInteger("id");
    ids.insert(id);
    // Message ids come from the gateway's 32-bit MSGID, so they fit.
    request.AddRequest(static_cast<int32_t>(batch.AsInteger("rapor_id")), std::to_string(id));
  }
  batch = db::ResultSet();

  TReportResponse response;
  if (!LoginAndGetReport(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                         FSMSAyarlari.Developer, request, response) ||
      response.ReportStatus() <= 0)
    return false;

  TAnswerRows rows(std::move(ids));
  const std::unique_ptr<db::Statement> update =
      FConnection.Prepare(db::UpdateRowSql("tbQZNListe", {"durum", "aciklama"}, "id"));
  for (const TReportResponseItem& line : response.ReportResponseItemList()) {
    int64_t id = 0;
    if (!rows.Find(line.ExternalId, id)) continue;
    update->Execute({{"durum", int64_t{Ordinal(TMesajDurumu::mdRaporAlindi)}},
                     {"aciklama", RaporDurumuAciklamasi(line.Status)},
                     {"id", id}});
  }
  rows.ThrowForBadIds();
  return true;
}

}  // namespace nvq
