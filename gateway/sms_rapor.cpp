// The delivery report collector.
#include "gateway/sms_rapor.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "queue/sms_const.h"
#include "gateway/answer_rows.h"
#include "gateway/api_service.h"
#include "gateway/gateway_error.h"
#include "gateway/report_status_texts.h"
#include "gateway/xml_documents.h"

namespace nvq {

TSMSRapor::TSMSRapor(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
                     const TGatewaySettings& AGateway)
    : FConnection(AConnection), FSMSAyarlari(ASMSAyarlari), FGateway(AGateway) {}

bool TSMSRapor::RaporGetir() {
  // Rows stay in state 1 until reported, so slices are walked by id, not by state.
  const std::string sliceSql = FConnection.SqlDialect().FirstRows(
      "SELECT id, rapor_id FROM tbQZNListe WHERE durum = 1 AND id > :sonraki ORDER BY id",
      FGateway.PaketBoyutu);
  const std::unique_ptr<db::Statement> update =
      FConnection.Prepare(db::UpdateRowSql("tbQZNListe", {"durum", "aciklama"}, "id"));
  std::string badIds;
  int64_t after = std::numeric_limits<int64_t>::min();
  for (bool last = false; !last;) {
    TGetReport request;
    std::unordered_set<int64_t> ids;
    {
      db::ResultSet slice = FConnection.Query(sliceSql, {{"sonraki", after}});
      if (slice.Eof()) break;
      // A slice shorter than the slice size was the last one: no further read is needed.
      last = slice.RowCount() < static_cast<size_t>(FGateway.PaketBoyutu);
      ids.reserve(slice.RowCount());
      for (; !slice.Eof(); slice.Next()) {
        after = slice.AsInteger("id");
        ids.insert(after);
        request.AddRequest(slice.AsInteger("rapor_id"), std::to_string(after));
      }
    }

    TReportResponse response;
    if (!LoginAndGetReport(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                           FSMSAyarlari.Developer, request, response) ||
        response.ReportStatus() <= 0)
      return false;

    // A report is final: of two lines for one row the later wins, as if saved in turn.
    TAnswerRows rows(std::move(ids));
    std::unordered_map<int64_t, const TReportResponseItem*> lines;
    for (const TReportResponseItem& line : response.ReportResponseItemList()) {
      int64_t id = 0;
      if (rows.Find(line.ExternalId, id)) lines[id] = &line;
    }
    std::vector<db::Params> updates;
    updates.reserve(lines.size());
    for (const auto& [id, line] : lines)
      updates.push_back({{"durum", int64_t{Ordinal(TMesajDurumu::mdRaporAlindi)}},
                         {"aciklama", RaporDurumuAciklamasi(line->Status)},
                         {"id", id}});
    db::Transaction transaction(FConnection);
    update->ExecuteRows(updates);
    transaction.Commit();
    if (badIds.empty()) badIds = rows.BadIdsText();
  }
  if (!badIds.empty()) throw TGatewayError(badIds);
  return true;
}

}  // namespace nvq
