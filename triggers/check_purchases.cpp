// After-purchase messages: every sale recorded since the previous run whose net amount and
// total quantity fall into the configured bands gets one message to the buyer, and the sale
// is recorded in tbQZNAlisverisGonderilen so it is never messaged twice. The trigger keeps its
// own marks: how far purchases were examined (tbQZNSonKontrol) and where to retry from. Each
// run looks back a grace window before the mark, so a sale committed late or stamped by a
// clock behind the server's is still found; the sent records keep it to one message.
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "triggers/purchase_query.h"
#include "triggers/time_of_day.h"
#include "triggers/trigger_descriptor.h"
#include "triggers/trigger_marks.h"
#include "triggers/trigger_settings.h"

namespace nvq {
namespace {

constexpr int64_t kUpperDefault = 999999999;
constexpr int64_t kLowerDefault = -999999999;
constexpr int64_t kDayLimit = 36'500;
constexpr int64_t kGraceDefault = 60;
constexpr int64_t kGraceLimit = 7 * 1440;

void CheckPurchases(TTriggerContext& AContext);
bool PurchasesDue(TTriggerContext& AContext, const db::ResultSet& ALastCheck);

TSetting GraceSetting() {
  TSetting setting = IntegerSetting(
      "geri_bakis_dakika",
      "her çalışma son işaretten kaç dakika geriye bakar (geç kaydedilen satışlar için)", 0,
      kGraceLimit, kGraceDefault);
  setting.AddedLater = true;
  return setting;
}

}  // namespace

const TTriggerDescriptor& PurchasesTrigger() {
  static const TTriggerDescriptor descriptor = {
      .Name = "purchases",
      .Title = "Alışveriş sonrası mesajlar",
      .Table = "tbQZNAlisVeris",
      .Settings =
          {OnOffSetting("aktif", "tetikleyici açık", true),
           AmountSetting("tutar_min", "en düşük net tutar", Money::FromWhole(kLowerDefault)),
           AmountSetting("tutar_max", "en yüksek net tutar", Money::FromWhole(kUpperDefault)),
           IntegerSetting("adet_min", "en düşük toplam miktar", kLowerDefault, kUpperDefault,
                          kLowerDefault),
           IntegerSetting("adet_max", "en yüksek toplam miktar", kLowerDefault, kUpperDefault,
                          kUpperDefault),
           IntegerSetting("gonderme_tipi", "0: alışverişten Dakika sonra; 1: her gün saat'te", 0, 1),
           IntegerSetting("Dakika", "gönderme aralığının alışverişten kaç dakika sonra açılacağı",
                          0, kDayLimit * 1440),
           TimeSetting("saat", "sabit saatte gönderimde saat"),
           TemplateSetting("mesaj", "mesaj şablonu", "aktif", {"MusteriAdi", "MusteriSoyadi"}),
           GraceSetting()},
      .Consent = TConsentKind::ckCommercial,
      .Schedule = TEveryRun{CheckPurchases, PurchasesDue},
  };
  return descriptor;
}

namespace {

// What the trigger leaves for its marks: how far purchases were examined, and the oldest
// purchase whose unit failed (the next run takes it up again).
struct TPurchaseMarks {
  DateTime Sonrasi;
  std::optional<DateTime> Tekrar;
};

struct TAlisVerisAyarlari {
  int64_t AdetMax = 0;
  int64_t AdetMin = 0;
  Money TutarMax;
  Money TutarMin;
  std::string Mesaj;
  int64_t Dakika = 0;
  bool SabitSaat = false;
  int64_t GeriBakis = 0;  // minutes
};

TAlisVerisAyarlari ReadSettings(const TTriggerSettings& ASettings) {
  TAlisVerisAyarlari s;
  s.AdetMax = ASettings.Integer("adet_max");
  s.AdetMin = ASettings.Integer("adet_min");
  s.TutarMax = ASettings.Amount("tutar_max");
  s.TutarMin = ASettings.Amount("tutar_min");
  s.Mesaj = ASettings.Template("mesaj");
  s.Dakika = ASettings.Integer("Dakika");
  s.SabitSaat = ASettings.Integer("gonderme_tipi") != 0;
  s.GeriBakis = ASettings.Integer("geri_bakis_dakika");
  if (s.GeriBakis < 0 || s.GeriBakis > kGraceLimit)
    throw std::runtime_error("tbQZNAlisVeris.geri_bakis_dakika 0 ile " +
                             std::to_string(kGraceLimit) + " arasında olmalı");
  return s;
}

// The upper bound is the server's clock, read before the query. The lower bound looks a grace
// window back: a sale whose transaction was still open at the previous run's query, or stamped
// by a clock behind the server's, lies behind the mark when it becomes visible. Under a mark
// ahead of the server's clock (set while that clock was ahead) the window hangs from the clock
// instead. Purchases whose unit failed earlier are looked at again from the oldest of them.
// Those already handled have their sent record.
db::Params PurchaseQueryParams(const TAlisVerisAyarlari& ASettings, const DateTime& ASince,
                               const DateTime& AUpto, const std::optional<DateTime>& ARetryFrom,
                               bool ALookBack) {
  const DateTime lower = std::min(ASince, AUpto).AddMinutes(ALookBack ? -ASettings.GeriBakis : 0);
  const DateTime from =
      ARetryFrom && *ARetryFrom <= lower ? ARetryFrom->AddMilliseconds(-1) : lower;
  return {{"since", from},
          {"upto", AUpto},
          {"tutar_min", ASettings.TutarMin.RoundHalfEven()},
          {"tutar_max", ASettings.TutarMax.RoundHalfEven()},
          {"adet_min", ASettings.AdetMin},
          {"adet_max", ASettings.AdetMax}};
}

// nullopt when the purchases could not be examined: the marks then stay where they were.
// ALookBack is false on the very first run, which has no earlier run to have missed a sale.
std::optional<TPurchaseMarks> QueuePurchases(TTriggerContext& AContext, const DateTime& since,
                                             const std::optional<DateTime>& ARetryFrom,
                                             bool ALookBack) {
  try {
    const TTriggerSettings settingsRow(AContext.Connection(), PurchasesTrigger());
    if (!settingsRow.On("aktif")) return TPurchaseMarks{AContext.ServerNow(), ARetryFrom};
    const TAlisVerisAyarlari settings = ReadSettings(settingsRow);
    // In fixed mode the trigger works only in the run that follows the configured minute:
    // it is the previous run's moment that is compared, not the current time.
    if (settings.SabitSaat && !SameHourMinute(since, settingsRow.Time("saat")))
      return TPurchaseMarks{AContext.ServerNow(), ARetryFrom};
    // A template the trigger cannot fill holds the purchases back, marks and all.
    if (!AContext.UsableTemplate(PurchasesTrigger(), "mesaj", settings.Mesaj)) return std::nullopt;

    const DateTime upto = AContext.ServerNow();
    db::ResultSet purchases = AContext.Connection().Query(
        PurchaseQuerySql(), PurchaseQueryParams(settings, since, upto, ARetryFrom, ALookBack));
    std::optional<DateTime> oldestFailed;
    const std::unique_ptr<db::TUnitWriter> writer =
        AContext.NewUnitWriter([&](const db::TUnitOfWork& AUnit) {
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
      // queued twice, and one whose unit failed is offered again by the next run. One held
      // back for lack of consent is handled all the same; one whose text came out blank is not.
      db::TUnitOfWork unit("Alışveriş " + purchases.AsString("nAlisverisID"),
                           recorded.UnixMilliseconds());
      if (AContext.QueueMessage(unit, PurchasesTrigger().Consent, TMesajGrubu::mgAlisVeris, gsm,
                                text, true, windowStart, windowStart.AddDays(1)) ==
          TQueued::quBlankText)
        continue;
      unit.Write("INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (:id)",
                 {{"id", purchases.Get("nAlisverisID")}});
      writer->Add(std::move(unit));
    }
    writer->Flush();
    return TPurchaseMarks{upto, oldestFailed};
  } catch (const std::exception& e) {
    // Whatever was not examined to the end is examined again: the marks stay where they were.
    AContext.RecordError(e);
    return std::nullopt;
  }
}

// A run moves the mark to the server's clock, and with it out of every later run's window the
// sales recorded before that clock less the grace window: due while a sale lies between the
// mark less that window and the clock less it, so that a mark left behind keeps no sale for a
// later switch-on or change of settings that a run would have moved past. On, also due on a
// sale waiting in the window the run examines, at a fixed hour (the run after the set minute
// compares the previous run's moment with it), with purchases to retry and with a template the
// run would refuse (it says so on every run). A run left out otherwise only widens the window
// of the next one.
bool PurchasesDue(TTriggerContext& AContext, const db::ResultSet& ALastCheck) {
  if (ALastCheck.IsNull("alisveris_sonrasi")) return true;
  db::Connection& connection = AContext.Connection();
  const TTriggerSettings settingsRow(connection, PurchasesTrigger());
  const TAlisVerisAyarlari settings = ReadSettings(settingsRow);
  const DateTime since = ALastCheck.AsDateTime("alisveris_sonrasi");
  const DateTime upto = AContext.ServerNow();
  if (db::AnyRow(connection,
                 "SELECT nAlisverisID FROM tbAlisVeris WHERE dteKayitTarihi > :since AND "
                 "dteKayitTarihi <= :upto",
                 {{"since", std::min(since, upto).AddMinutes(-settings.GeriBakis)},
                  {"upto", upto.AddMinutes(-settings.GeriBakis)}}))
    return true;
  if (!settingsRow.On("aktif")) return false;
  if (settings.SabitSaat || ReadProgramMark(connection, kAlisverisTekrarIsareti) ||
      !TTriggerContext::TemplateRefusal(PurchasesTrigger(), "mesaj", settings.Mesaj).empty())
    return true;
  return db::AnyRow(connection, PurchaseQuerySql(),
                    PurchaseQueryParams(settings, since, upto, std::nullopt, true));
}

// The purchases since the examined mark (the server's clock on the first run), then both marks
// together: the examined range moves on only with the note of what to retry, and never back.
void CheckPurchases(TTriggerContext& AContext) {
  const db::ResultSet& marks = AContext.LastCheck();
  const bool firstRun = marks.IsNull("alisveris_sonrasi");
  const DateTime since = firstRun ? AContext.ServerNow() : marks.AsDateTime("alisveris_sonrasi");
  std::optional<DateTime> retryFrom;
  try {
    retryFrom = ReadProgramMark(AContext.Connection(), kAlisverisTekrarIsareti);
  } catch (const std::exception& e) {
    AContext.RecordError(e);
  }
  if (const std::optional<TPurchaseMarks> purchaseMarks =
          QueuePurchases(AContext, since, retryFrom, !firstRun)) {
    db::TUnitOfWork unit("Alışveriş işaretleri");
    AdvanceLastCheckMark(unit, "alisveris_sonrasi", purchaseMarks->Sonrasi);
    WriteProgramMark(unit, kAlisverisTekrarIsareti, purchaseMarks->Tekrar);
    AContext.WriteWholeUnit(std::move(unit));
  }
}

}  // namespace

}  // namespace nvq
