// The day-and-month match is written as a day range so that one text serves every day,
// 28 February of a common year included.
#include "triggers/greeting_query.h"

namespace nvq {
namespace {

bool LeapYear(int AYear) { return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0; }

}  // namespace

const std::vector<TOzelGunTuru>& OzelGunTurleri() {
  static const std::string customerColumns =
      "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, ";
  // Built once, on the first call, and shared by later callers. The two customer kinds select
  // empty child names so that every kind returns the same five columns. The child kind's inner
  // join gives one row per child, so a customer whose two children share a birthday appears twice.
  static const std::vector<TOzelGunTuru> turler = {
      {"dogum_gunu", "doğum günü", TMesajGrubu::mgDogumGunu,
       customerColumns + "'' AS cocuk_adi, '' AS cocuk_soyadi FROM tbMusteri m", "m.dteDogumTarihi"},
      {"evlilik_yildonumu", "evlilik yıldönümü", TMesajGrubu::mgEvlilikYildonumu,
       customerColumns + "'' AS cocuk_adi, '' AS cocuk_soyadi FROM tbMusteri m", "m.dteEvlilikTarihi"},
      {"cocuk_dogum_gunu", "çocuk doğum günü", TMesajGrubu::mgCocuklarinDogumGunu,
       customerColumns + "c.sAdi AS cocuk_adi, c.sSoyadi AS cocuk_soyadi "
                         "FROM tbMusteri m INNER JOIN tbMusteriCocugu c ON c.nMusteriID = m.nMusteriID",
       "c.dteDogumTarihi"},
  };
  return turler;
}

std::string GreetingQuerySql(const db::Dialect& ADialect, const TOzelGunTuru& ATur) {
  // A NULL date needs no test of its own: comparing its month gives unknown, and WHERE drops such
  // rows.
  return ATur.Kaynak + " WHERE " + ADialect.MonthOf(ATur.Tarih) + " = :ay AND " +
         ADialect.DayOf(ATur.Tarih) + " BETWEEN :gun_ilk AND :gun_son AND " +
         ADialect.YearOf(ATur.Tarih) + " <> 1900";
}

db::Params GreetingQueryParams(const DateTime& AToday) {
  // 28 February 2023 gives the range 28 to 29; 28 February 2024 gives 28 to 28, since the 29th is
  // then matched on its own day.
  const int64_t last =
      AToday.Month() == 2 && AToday.Day() == 28 && !LeapYear(AToday.Year()) ? 29 : AToday.Day();
  return {{"ay", int64_t{AToday.Month()}}, {"gun_ilk", int64_t{AToday.Day()}}, {"gun_son", last}};
}

}  // namespace nvq
