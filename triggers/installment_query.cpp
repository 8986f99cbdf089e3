// The ERP's guarantor tables are not read: joined without a condition or a selected column
// they filtered nothing and only repeated each payment once per guarantor row.
#include "triggers/installment_query.h"

#include <stdexcept>

namespace nvq {
namespace {

// SQL Server's smalldatetime range: invoices dated outside it are not the ERP's own.
const DateTime kFaturaIlk = DateTime::FromParts(1900, 1, 1);
const DateTime kFaturaSon = DateTime::FromParts(2078, 12, 31);

}  // namespace

std::string InstallmentBalanceSql(const db::Dialect& ADialect, TVadeKosulu AKosul) {
  // Rounded to the money type's four decimals: engines that add amounts in binary floating
  // point would otherwise leave 0.00000000001 of a fully paid installment.
  const std::string kalan = "ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4)";
  // Less than half a kuruş left could only be quoted as 0,00TL: nothing to remind of.
  const std::string vade = AKosul == TVadeKosulu::vkAralik
                               ? "t.dteTarihi BETWEEN :tarih AND " + ADialect.ServerNow()
                               : "t.dteTarihi = :tarih";
  return "SELECT DISTINCT Kodu, Adi AS musteri_adi, Soyadi AS musteri_soyadi, "
         "TaksitTarihi AS taksit_tarihi, Tutar AS taksit_tutari, Gsm FROM ("
         "SELECT m.lKodu AS Kodu, m.sAdi AS Adi, m.sSoyadi AS Soyadi, t.dteTarihi AS TaksitTarihi, " +
         kalan + " AS Tutar, m.sGSM AS Gsm "
         "FROM tbMusteri m "
         "INNER JOIN tbAlisVeris a ON a.nMusteriID = m.nMusteriID "
         "INNER JOIN tbTaksit t ON t.nAlisverisID = a.nAlisverisID "
         "LEFT OUTER JOIN (SELECT nTaksitID, SUM(lOdemeTutar) AS lOdenen FROM tbOdeme "
         "GROUP BY nTaksitID) o ON o.nTaksitID = t.nTaksitID "
         "WHERE " + vade + " AND m.lKodu BETWEEN 0 AND 999999999 "
         "AND a.dteFaturaTarihi BETWEEN :fatura_ilk AND :fatura_son "
         "AND EXISTS (SELECT 1 FROM tbKasiyer k WHERE k.sKasiyerRumuzu = a.sKasiyerRumuzu) "
         "GROUP BY m.lKodu, m.sAdi, m.sSoyadi, t.dteTarihi, " +
         ADialect.OneChar("m.bYazismaEvAdresinemi") + ", t.lTutari, m.sGSM "
         "HAVING " + kalan + " >= 0.005 AND " + kalan + " BETWEEN :tutar_min AND :tutar_max"
         ") tbTemp ORDER BY Kodu, taksit_tarihi";
}

db::Params InstallmentBalanceParams(const DateTime& ATarih, const Money& ATutarMin,
                                    const Money& ATutarMax) {
  return {{"tarih", ATarih},
          {"fatura_ilk", kFaturaIlk},
          {"fatura_son", kFaturaSon},
          {"tutar_min", ATutarMin.RoundHalfEven()},
          {"tutar_max", ATutarMax.RoundHalfEven()}};
}

int64_t ReadDayCount(const TTriggerSettings& ASettings, const std::string& AColumn) {
  const int64_t days = ASettings.Integer(AColumn);
  const TSetting& setting = ASettings.Setting(AColumn);
  if (days < setting.Min || days > setting.Max)
    throw std::runtime_error(AColumn + " değeri geçersiz (" + std::to_string(days) +
                             "): en çok " + std::to_string(setting.Max) + " gün olabilir");
  return days;
}

}  // namespace nvq
