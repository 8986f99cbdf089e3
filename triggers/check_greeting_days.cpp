// CheckSpecialDays: birthday, wedding-anniversary and child-birthday greetings (tbQZNOzelGun).
// Each kind that is switched on greets the customers whose day and month fall on today, in a
// window that opens at the kind's time of day and lasts 24 hours.
#include "dispatcher/sms_check.h"

namespace nvq {
namespace {

struct TOzelGunTuru {
  const char* Ayar;        // prefix of the kind's three settings columns
  TMesajGrubu Grup;
  const char* Kaynak;      // rows and the five result columns, up to WHERE
  const char* Tarih;       // the date compared
};

const TOzelGunTuru kTurler[] = {
    {"dogum_gunu", TMesajGrubu::mgDogumGunu,
     "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, "
     "'' AS cocuk_adi, '' AS cocuk_soyadi FROM tbMusteri m",
     "m.dteDogumTarihi"},
    {"evlilik_yildonumu", TMesajGrubu::mgEvlilikYildonumu,
     "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, "
     "'' AS cocuk_adi, '' AS cocuk_soyadi FROM tbMusteri m",
     "m.dteEvlilikTarihi"},
    {"cocuk_dogum_gunu", TMesajGrubu::mgCocuklarinDogumGunu,
     "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, "
     "c.sAdi AS cocuk_adi, c.sSoyadi AS cocuk_soyadi "
     "FROM tbMusteri m INNER JOIN tbMusteriCocugu c ON c.nMusteriID = m.nMusteriID",
     "c.dteDogumTarihi"},
};

// The year 1900 is the ERP's "no date"; a NULL date matches nothing.
std::string RecipientSql(const db::Dialect& ADialect, const TOzelGunTuru& ATur) {
  return std::string(ATur.Kaynak) + " WHERE " + ADialect.MonthOf(ATur.Tarih) + " = :ay AND " +
         ADialect.DayOf(ATur.Tarih) + " BETWEEN :gun_ilk AND :gun_son AND " +
         ADialect.YearOf(ATur.Tarih) + " <> 1900";
}

bool LeapYear(int AYear) { return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0; }

// Today's day and month; on 28 February of a year without a 29th, the 29th is celebrated too.
db::Params DayParams(const DateTime& AToday) {
  const int64_t last =
      AToday.Month() == 2 && AToday.Day() == 28 && !LeapYear(AToday.Year()) ? 29 : AToday.Day();
  return {{"ay", int64_t{AToday.Month()}}, {"gun_ilk", int64_t{AToday.Day()}}, {"gun_son", last}};
}

}  // namespace

void TSMSCheck::CheckSpecialDays(db::Connection& AConnection, db::TUnitOfWork& ADay) {
  const db::ResultSet settings = AConnection.Query("SELECT * FROM tbQZNOzelGun");
  if (settings.Eof()) return;
  for (const TOzelGunTuru& tur : kTurler) {
    const std::string ayar = tur.Ayar;
    if (settings.AsInteger(ayar + "_gonder") != 1) continue;
    const DateTime windowStart = CombineDateTime(FDailyToday, settings.AsDateTime(ayar + "_saat"));
    const std::string sablon = settings.AsString(ayar + "_mesaj");
    db::ResultSet rows =
        AConnection.Query(RecipientSql(AConnection.SqlDialect(), tur), DayParams(FDailyToday));
    for (; !rows.Eof(); rows.Next()) {
      std::string gsm = rows.AsString("GSM");
      if (!NormalizeGsm(gsm)) continue;
      const std::string text =
          FillTemplate(sablon, Trim(rows.AsString("musteri_adi")),
                       Trim(rows.AsString("musteri_soyadi")), Trim(rows.AsString("cocuk_adi")),
                       Trim(rows.AsString("cocuk_soyadi")), "", "");
      QueueMessage(ADay, tur.Grup, gsm, text, false, windowStart, windowStart.AddDays(1), 1);
    }
  }
}

}  // namespace nvq
