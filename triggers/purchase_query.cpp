// NOT EXISTS rather than NOT IN: one NULL AlisVerisId in the sent records would make NOT IN
// unknown for every purchase and silence the trigger for good.
#include "triggers/purchase_query.h"

namespace nvq {

std::string PurchaseQuerySql() {
  return "SELECT a.nAlisverisID, a.lNetTutar, a.dteKayitTarihi, a.lToplamMiktar, "
         "m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS Gsm "
         "FROM tbAlisVeris a INNER JOIN tbMusteri m ON a.nMusteriId = m.nMusteriId "
         "WHERE NOT EXISTS (SELECT 1 FROM tbQZNAlisverisGonderilen g "
         "WHERE g.AlisVerisId = a.nAlisverisID) "
         "AND a.dteKayitTarihi > :since AND a.dteKayitTarihi <= :upto "
         "AND a.lNetTutar >= :tutar_min AND a.lNetTutar <= :tutar_max "
         "AND a.lToplamMiktar >= :adet_min AND a.lToplamMiktar <= :adet_max";
}

}  // namespace nvq
