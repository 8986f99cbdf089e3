// After-purchase messages: every sale recorded since the previous run whose net amount and
// total quantity fall into the configured bands gets one message to the buyer, and the sale
// is recorded in tbQZNAlisverisGonderilen so it is never messaged twice.
#include <exception>

#include "dispatcher/sms_check.h"
#include "triggers/purchase_query.h"

namespace nvq {
namespace {

constexpr int64_t kUpperDefault = 999999999;
constexpr int64_t kLowerDefault = -999999999;

struct TAlisVerisAyarlari {
  int64_t AdetMax = kUpperDefault;
  int64_t AdetMin = kLowerDefault;
  Money TutarMax = Money::FromWhole(kUpperDefault);
  Money TutarMin = Money::FromWhole(kLowerDefault);
  std::string Mesaj;
  int64_t Dakika = 0;
  bool SabitSaat = false;
};

TAlisVerisAyarlari ReadSettings(const db::ResultSet& row) {
  TAlisVerisAyarlari s;
  if (!row.IsNull("adet_max")) s.AdetMax = row.AsInteger("adet_max");
  if (!row.IsNull("adet_min")) s.AdetMin = row.AsInteger("adet_min");
  if (!row.IsNull("tutar_max")) s.TutarMax = row.AsMoney("tutar_max");
  if (!row.IsNull("tutar_min")) s.TutarMin = row.AsMoney("tutar_min");
  s.Mesaj = row.AsString("mesaj");
  s.Dakika = row.AsInteger("Dakika");
  s.SabitSaat = row.AsInteger("gonderme_tipi") != 0;
  return s;
}

}  // namespace

bool TSMSCheck::CheckPurchases(db::Connection& AConnection, const DateTime& since) {
  try {
    db::ResultSet settingsRow = AConnection.Query("SELECT * FROM tbQZNAlisVeris");
    if (settingsRow.Eof() || settingsRow.IsNull("aktif") || settingsRow.AsInteger("aktif") != 1)
      return true;
    const TAlisVerisAyarlari settings = ReadSettings(settingsRow);
    // In fixed mode the trigger works only in the run that follows the configured minute:
    // it is the previous run's moment that is compared, not the current time.
    if (settings.SabitSaat && !SameHourMinute(since, settingsRow.AsDateTime("saat"))) return true;

    const std::unique_ptr<db::Statement> recordSent =
        AConnection.Prepare("INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (:id)");
    db::ResultSet purchases =
        AConnection.Query(PurchaseQuerySql(), {{"since", since},
                                               {"tutar_min", settings.TutarMin.RoundHalfEven()},
                                               {"tutar_max", settings.TutarMax.RoundHalfEven()},
                                               {"adet_min", settings.AdetMin},
                                               {"adet_max", settings.AdetMax}});
    bool everyMessageQueued = true;
    for (; !purchases.Eof(); purchases.Next()) {
      std::string gsm = purchases.AsString("Gsm");
      if (!NormalizeGsm(gsm)) continue;
      const std::string text =
          FillTemplate(settings.Mesaj, purchases.AsString("musteri_adi"),
                       purchases.AsString("musteri_soyadi"), "", "", "", "");
      const DateTime windowStart =
          settings.SabitSaat ? since
                             : purchases.AsDateTime("dteKayitTarihi").AddMinutes(settings.Dakika);
      // A purchase whose message could not be queued is not recorded as messaged, and the
      // mark stays where it was, so the next run offers it again.
      if (!QueueMessage(AConnection, TMesajGrubu::mgAlisVeris, gsm, text, true, windowStart,
                        windowStart.AddDays(1), 1)) {
        everyMessageQueued = false;
        continue;
      }
      recordSent->Execute({{"id", purchases.Get("nAlisverisID")}});
    }
    return everyMessageQueued;
  } catch (const std::exception& e) {
    FExecutionResult = e.what();
    return false;
  }
}

}  // namespace nvq
