// The queue insert: every column set explicitly, in the table's documented order.
#include "queue/queue_writer.h"

namespace nvq {

TQueueWriter::TQueueWriter(db::Connection& AConnection, const Clock& AClock)
    : FConnection(AConnection), FClock(AClock) {}

int64_t TQueueWriter::Add(TMesajGrubu AMesajGrubu, const std::string& AGsm,
                          const std::string& AMesaj, bool AHemenGonder,
                          const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                          int ASmsSayisi) {
  if (!FInsert) {
    FInsert = FConnection.PrepareInsert(
        "tbQZNListe",
        {"mesaj_grubu", "gsm", "mesaj", "durum", "rapor_id", "aciklama", "hemen_gonder",
         "gonderme_baslangic", "gonderme_bitis", "sms_sayisi", "kayit_tarihi", "gonderme_tarihi",
         "originator", "sms_tipi"},
        "id");
  }
  const db::Value null;
  return FInsert->Insert({int64_t{Ordinal(AMesajGrubu)}, AGsm, AMesaj,
                          int64_t{Ordinal(TMesajDurumu::mdBeklemede)}, null, null,
                          int64_t{AHemenGonder ? 1 : 0}, AGondermeBaslangic, AGondermeBitis,
                          int64_t{ASmsSayisi}, FClock.Now(), null, null, null});
}

}  // namespace nvq
