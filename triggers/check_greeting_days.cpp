// CheckSpecialDays: birthday, wedding-anniversary and child-birthday greetings (tbQZNOzelGun).
// Each kind that is switched on greets the customers whose day and month fall on today, in a
// window that opens at the kind's time of day and lasts 24 hours.
#include "dispatcher/sms_check.h"
#include "triggers/greeting_query.h"

namespace nvq {

void TSMSCheck::CheckSpecialDays(db::Connection& AConnection, db::TUnitWrites& ADay) {
  const db::ResultSet settings = AConnection.Query("SELECT * FROM tbQZNOzelGun");
  if (settings.Eof()) return;
  for (const TOzelGunTuru& tur : OzelGunTurleri()) {
    if (settings.AsInteger(tur.Ayar + "_gonder") != 1) continue;
    const DateTime windowStart =
        CombineDateTime(FDailyToday, settings.AsDateTime(tur.Ayar + "_saat"));
    const std::string sablon = settings.AsString(tur.Ayar + "_mesaj");
    db::ResultSet rows = AConnection.Query(GreetingQuerySql(AConnection.SqlDialect(), tur),
                                           GreetingQueryParams(FDailyToday));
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
