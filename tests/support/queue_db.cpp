// Queue databases for the gateway suites.
#include "tests/support/queue_db.h"

#include <stdexcept>

#include "db/sqlite_connection.h"
#include "tests/support/business_db.h"

namespace nvq::test {

// Creates a database file, keeps one connection to it open, and adds and reads queue rows over
// that connection. The clock handed to the connection stands at 9:00 on 10 May 2024. Row filters
// what Rows reads, so both see the table as it is at the call. Members are destroyed in reverse
// order, so the connection goes before the clock and the folder it depends on.
QueueDatabase::QueueDatabase() : FServerClock(DateTime::FromParts(2024, 5, 10, 9, 0)) {
  CreateDatabase(FFolder.File("isletme.db"), {"system.sql"});
  FConnection = db::MakeConnection(db::SqliteSettings(FFolder.Path(), "isletme"), FServerClock);
  FConnection->Connect();
}

int64_t QueueDatabase::Add(const std::string& AGsm, const std::string& AMesaj,
                           DateTime AKayitTarihi, int ADurum, std::optional<int64_t> ARaporId,
                           std::optional<DateTime> AGondermeBaslangic,
                           std::optional<DateTime> AGondermeBitis, int AHemenGonder) {
  // The values passed to Insert below follow this column order, so a column added here needs its
  // value at the same position there.
  const auto insert = FConnection->PrepareInsert(
      "tbQZNListe",
      {"mesaj_grubu", "gsm", "mesaj", "durum", "rapor_id", "hemen_gonder", "gonderme_baslangic",
       "gonderme_bitis", "kayit_tarihi"},
      "id");
  // A negative AHemenGonder means derive it: 0 with a window start, 1 without. Passing 1 together
  // with a window start stores both.
  const int64_t hemen = AHemenGonder >= 0 ? AHemenGonder : AGondermeBaslangic ? 0 : 1;
  return insert->Insert({int64_t{8}, AGsm, AMesaj, int64_t{ADurum},
                         ARaporId ? db::Value(*ARaporId) : db::Value(), hemen,
                         AGondermeBaslangic ? db::Value(*AGondermeBaslangic) : db::Value(),
                         AGondermeBitis ? db::Value(*AGondermeBitis) : db::Value(),
                         AKayitTarihi});
}

std::vector<QueueRow> QueueDatabase::Rows() {
  std::vector<QueueRow> rows;
  for (db::ResultSet set = FConnection->Query(
           "SELECT id, durum, rapor_id, aciklama, gonderme_tarihi FROM tbQZNListe ORDER BY id");
       !set.Eof(); set.Next()) {
    // A fresh row each time, so a NULL column leaves its optional empty instead of keeping the
    // previous row's value.
    QueueRow row;
    row.id = set.AsInteger("id");
    row.durum = static_cast<int>(set.AsInteger("durum"));
    if (!set.IsNull("rapor_id")) row.raporId = set.AsInteger("rapor_id");
    if (!set.IsNull("aciklama")) row.aciklama = set.AsString("aciklama");
    if (!set.IsNull("gonderme_tarihi")) row.gondermeTarihi = set.AsDateTime("gonderme_tarihi");
    rows.push_back(row);
  }
  return rows;
}

QueueRow QueueDatabase::Row(int64_t AId) {
  for (const QueueRow& row : Rows())
    if (row.id == AId) return row;
  // A wrong id throws, so it can't pass for a default row with durum 0.
  throw std::runtime_error("no queue row " + std::to_string(AId));
}

std::string QueueDatabase::QueryPlan(const std::string& ASql, const db::Params& AParams) {
  std::string plan;
  // With this prefix SQLite describes the statement instead of running it, so even an UPDATE
  // changes no rows.
  for (db::ResultSet step = FConnection->Query("EXPLAIN QUERY PLAN " + ASql, AParams); !step.Eof();
       step.Next())
    plan += step.AsString("detail") + "\n";
  return plan;
}

}  // namespace nvq::test
