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

std::optional<TSMSCheck::TPurchaseMarks> TSMSCheck::CheckPurchases(
    db::Connection& AConnection, const DateTime& since, const std::optional<DateTime>& ARetryFrom) {
  try {
    db::ResultSet settingsRow = AConnection.Query("SELECT * FROM tbQZNAlisVeris");
    if (settingsRow.Eof() || settingsRow.IsNull("aktif") || settingsRow.AsInteger("aktif") != 1)
      return TPurchaseMarks{GetServerDateTime(AConnection), ARetryFrom};
    const TAlisVerisAyarlari settings = ReadSettings(settingsRow);
    // In fixed mode the trigger works only in the run that follows the configured minute:
    // it is the previous run's moment that is compared, not the current time.
    if (settings.SabitSaat && !SameHourMinute(since, settingsRow.AsDateTime("saat")))
      return TPurchaseMarks{GetServerDateTime(AConnection), ARetryFrom};

    // The upper bound is read before the query: a sale recorded while this run works lies
    // beyond it and is the next run's. Purchases whose unit failed earlier are looked at
    // again from the oldest of them; those handled since have their sent record.
    const DateTime upto = GetServerDateTime(AConnection);
    const DateTime from =
        ARetryFrom && *ARetryFrom <= since ? ARetryFrom->AddMilliseconds(-1) : since;
    db::ResultSet purchases =
        AConnection.Query(PurchaseQuerySql(), {{"since", from},
                                               {"upto", upto},
                                               {"tutar_min", settings.TutarMin.RoundHalfEven()},
                                               {"tutar_max", settings.TutarMax.RoundHalfEven()},
                                               {"adet_min", settings.AdetMin},
                                               {"adet_max", settings.AdetMax}});
    std::optional<DateTime> oldestFailed;
    const std::unique_ptr<db::TUnitWriter> writer =
        NewUnitWriter(AConnection, [&](const db::TUnitOfWork& AUnit) {
          const DateTime recorded = DateTime::FromUnixMilliseconds(AUnit.Key());
          if (!oldestFailed || recorded < *oldestFailed) oldestFailed = recorded;
        });
    for (; !purchases.Eof(); purchases.Next()) {
      std::string gsm = purchases.AsString("Gsm");
      if (!NormalizeGsm(gsm)) continue;
      const std::string text =
          FillTemplate(settings.Mesaj, purchases.AsString("musteri_adi"),
                       purchases.AsString("musteri_soyadi"), "", "", "", "");
      const DateTime recorded = purchases.AsDateTime("dteKayitTarihi");
      const DateTime windowStart =
          settings.SabitSaat ? since : recorded.AddMinutes(settings.Dakika);
      // The message and the sent record commit together or not at all: a purchase is never
      // queued twice, and one whose unit failed is offered again by the next run.
      db::TUnitOfWork unit("Alışveriş " + purchases.AsString("nAlisverisID"),
                           recorded.UnixMilliseconds());
      QueueMessage(unit, TMesajGrubu::mgAlisVeris, gsm, text, true, windowStart,
                   windowStart.AddDays(1), 1);
      unit.Write("INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (:id)",
                 {{"id", purchases.Get("nAlisverisID")}});
      writer->Add(std::move(unit));
    }
    writer->Flush();
    return TPurchaseMarks{upto, oldestFailed};
  } catch (const std::exception& e) {
    // Whatever was not examined to the end is examined again: the marks stay where they were.
    RecordTriggerError(e);
    return std::nullopt;
  }
}

}  // namespace nvq
