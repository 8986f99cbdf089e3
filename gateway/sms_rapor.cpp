// The delivery report collector.
#include "gateway/sms_rapor.h"

#include <limits>
#include <map>
#include <unordered_set>

#include "queue/sms_const.h"
#include "gateway/answer_rows.h"
#include "gateway/api_service.h"
#include "gateway/gateway_error.h"
#include "gateway/report_status_texts.h"
#include "gateway/xml_documents.h"

namespace nvq {
namespace {

// Reported rows are saved a group at a time: the rows of one status text together, up to
// kIdsPerUpdate ids a statement, each row only while it is still in state 1. Unused places
// hold NULL, which matches no row.
constexpr size_t kIdsPerUpdate = 32;

std::string ReportedRowsUpdate() {
  std::string sql =
      "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE durum = 1 AND id IN (";
  for (size_t i = 0; i < kIdsPerUpdate; ++i) sql += (i ? ", :id" : ":id") + std::to_string(i);
  return sql + ")";
}

// The statements' values for the rows AIdsByText gives, by status text.
std::vector<db::Params> ReportedRowsValues(const std::map<std::string, std::vector<int64_t>>& AIdsByText) {
  std::vector<db::Params> rows;
  for (const auto& [text, ids] : AIdsByText)
    for (size_t from = 0; from < ids.size(); from += kIdsPerUpdate) {
      db::Params row = {{"durum", int64_t{Ordinal(TMesajDurumu::mdRaporAlindi)}}, {"aciklama", text}};
      for (size_t i = 0; i < kIdsPerUpdate; ++i)
        row.push_back({"id" + std::to_string(i),
                       from + i < ids.size() ? db::Value(ids[from + i]) : db::Value()});
      rows.push_back(std::move(row));
    }
  return rows;
}

}  // namespace

TSMSRapor::TSMSRapor(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
                     ApiServiceSoap& AGateway, int APaketBoyutu)
    : FConnection(AConnection),
      FSMSAyarlari(ASMSAyarlari),
      FGateway(AGateway),
      FPaketBoyutu(APaketBoyutu) {}

bool TSMSRapor::AnythingToDo(db::Connection& AConnection) {
  return db::AnyRow(AConnection, "SELECT id FROM tbQZNListe WHERE durum = 1");
}

std::string TSMSRapor::SentRowsSlice(const db::Dialect& ADialect, int ARows) {
  // Rows stay in state 1 until reported, so slices are walked by id, not by state, with the
  // index of the sent rows (on SQL Server (durum, id)).
  return ADialect.FirstRows(
      "SELECT id, rapor_id FROM tbQZNListe WHERE durum = 1 AND id > :sonraki ORDER BY id", ARows);
}

bool TSMSRapor::RaporGetir() {
  const std::string sliceSql = SentRowsSlice(FConnection.SqlDialect(), FPaketBoyutu);
  const std::unique_ptr<db::Statement> update = FConnection.Prepare(ReportedRowsUpdate());
  int64_t after = std::numeric_limits<int64_t>::min();
  // The next slice: its request and its ids. Every statement runs inside a transaction, so
  // that on SQL Server the connection never falls back to auto-commit between them.
  struct TSlice {
    TGetReport Request;
    std::unordered_set<int64_t> Ids;
  };
  auto readSlice = [&]() {
    auto slice = std::make_unique<TSlice>();
    db::ResultSet rows = FConnection.Query(sliceSql, {{"sonraki", after}});
    slice->Ids.reserve(rows.RowCount());
    for (; !rows.Eof(); rows.Next()) {
      after = rows.AsInteger("id");
      slice->Ids.insert(after);
      slice->Request.AddRequest(rows.AsInteger("rapor_id"), std::to_string(after));
    }
    return slice;
  };
  std::unique_ptr<TSlice> slice;
  {
    db::Transaction transaction(FConnection);
    slice = readSlice();
    transaction.Commit();
  }
  std::string badIds;
  while (!slice->Ids.empty()) {
    // A slice shorter than the slice size was the last one: no further read is needed.
    const bool last = slice->Ids.size() < static_cast<size_t>(FPaketBoyutu);
    TReportResponse response;
    if (!LoginAndGetReport(FGateway, FSMSAyarlari.KullaniciAdi, FSMSAyarlari.Parola,
                           FSMSAyarlari.Developer, slice->Request, response) ||
        response.ReportStatus() <= 0)
      return false;

    // A report is final: of two lines for one row the later wins, as if saved in turn. The
    // rows are taken in id order, so each text's ids go in order too.
    TAnswerRows rows(std::move(slice->Ids));
    std::map<int64_t, const TReportResponseItem*> lines;
    for (const TReportResponseItem& line : response.ReportResponseItemList()) {
      int64_t id = 0;
      if (rows.Find(line.ExternalId, id)) lines[id] = &line;
    }
    std::map<std::string, std::vector<int64_t>> idsByText;
    for (const auto& [id, line] : lines) idsByText[RaporDurumuAciklamasi(line->Status)].push_back(id);
    const std::vector<db::Params> updates = ReportedRowsValues(idsByText);
    db::Transaction transaction(FConnection);
    if (!updates.empty()) update->ExecuteRows(updates);
    slice = last ? std::make_unique<TSlice>() : readSlice();
    transaction.Commit();
    if (badIds.empty()) badIds = rows.BadIdsText();
  }
  if (!badIds.empty()) throw TGatewayError(badIds);
  return true;
}

}  // namespace nvq
