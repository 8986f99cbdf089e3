// The queue insert: every column set explicitly, in the table's documented order.
#include "queue/queue_writer.h"

namespace nvq {
namespace {

// Builds the insert statement for the queue table once, on first use, and hands it with one
// message's values to the caller's unit of work. AddQueueRow runs no transaction of its own, so
// whether the row is kept depends on what the caller does with AUnit.
const std::string& QueueInsertSql() {
  static const std::string sql = db::InsertSql(
      "tbQZNListe",
      {"mesaj_grubu", "gsm", "mesaj", "durum", "rapor_id", "aciklama", "hemen_gonder",
       "gonderme_baslangic", "gonderme_bitis", "sms_sayisi", "kayit_tarihi", "gonderme_tarihi",
       "originator", "sms_tipi"});
  return sql;
}

}  // namespace

void AddQueueRow(db::TUnitWrites& AUnit, const Clock& AClock, TMesajGrubu AMesajGrubu,
                 const std::string& AGsm, const std::string& AMesaj, bool AHemenGonder,
                 const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                 int ASmsSayisi) {
  // Shared by the columns that have no value when a message is queued, among them the report id
  // and the sending time.
  const db::Value null;
  // The names here must match the column list in QueueInsertSql; a column added there needs its
  // value here as well.
  AUnit.Write(QueueInsertSql(), {{"mesaj_grubu", int64_t{Ordinal(AMesajGrubu)}},
                                 {"gsm", AGsm},
                                 {"mesaj", AMesaj},
                                 {"durum", int64_t{Ordinal(TMesajDurumu::mdBeklemede)}},
                                 {"rapor_id", null},
                                 {"aciklama", null},
                                 {"hemen_gonder", int64_t{AHemenGonder ? 1 : 0}},
                                 {"gonderme_baslangic", AGondermeBaslangic},
                                 {"gonderme_bitis", AGondermeBitis},
                                 {"sms_sayisi", int64_t{ASmsSayisi}},
                                 {"kayit_tarihi", AClock.Now()},
                                 {"gonderme_tarihi", null},
                                 {"originator", null},
                                 {"sms_tipi", null}});
}

}  // namespace nvq
