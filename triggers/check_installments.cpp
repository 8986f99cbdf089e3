// Installment reminders (tbQZNTaksit): every installment that fell due between a set number of
// days ago and now and still has something unpaid gets one message quoting its due date and
// the unpaid amount. Also the recipient step the late-payment reminders share.
#include "platform/formats.h"
#include "triggers/installment_query.h"
#include "triggers/time_of_day.h"

namespace nvq {
namespace {

// Fixed bounds: the installment reminder has no amount settings.
constexpr int64_t kTaksitSiniri = 99'999'999;

// Fills a TTaksitHatirlatma from the trigger's settings and passes it to
// QueueInstallmentReminders, which runs the query and queues one message per row with a usable
// number. The function is declared ahead because the descriptor needs its address, while its body
// reads the settings through that descriptor.
bool CheckInstallments(TTriggerContext& AContext, const TTriggerDay& ADay);

}  // namespace

const TTriggerDescriptor& InstallmentsTrigger() {
  // Built on the first call and shared by all later ones, so the returned reference stays valid.
  static const TTriggerDescriptor descriptor = {
      .Name = "installments",
      .Title = "Taksit hatırlatmaları",
      .Table = "tbQZNTaksit",
      .Settings = {OnOffSetting("aktif", "tetikleyici açık", true),
                   TimeSetting("saat", "gönderme saati"),
                   IntegerSetting("kalan_gun", "kaç gün öncesine kadar vadesi gelenler",
                                  -kEnCokGun, kEnCokGun),
                   TemplateSetting("mesaj", "mesaj şablonu", "aktif",
                                   {"MusteriAdi", "MusteriSoyadi", "Tarih", "Tutar"})},
      .Consent = TConsentKind::ckInformational,
      .Schedule = TOnceADay{"taksit_hatirlatma", "Taksit hatırlatma", CheckInstallments},
  };
  return descriptor;
}

namespace {

bool CheckInstallments(TTriggerContext& AContext, const TTriggerDay& ADay) {
  const TTriggerSettings settings(AContext.Connection(), InstallmentsTrigger());
  // The switch is tested before the template, so a trigger that is off returns true whatever its
  // template holds.
  if (!settings.On("aktif")) return true;
  TTaksitHatirlatma hatirlatma;
  hatirlatma.Saat = settings.Time("saat");
  hatirlatma.Gun = ReadDayCount(settings, "kalan_gun");
  hatirlatma.Mesaj = settings.Template("mesaj");
  hatirlatma.Kosul = TVadeKosulu::vkAralik;
  // The shared query takes an amount range, so this trigger passes bounds of plus and minus
  // 99,999,999 in whole units.
  hatirlatma.TutarMin = Money::FromWhole(-kTaksitSiniri);
  hatirlatma.TutarMax = Money::FromWhole(kTaksitSiniri);
  hatirlatma.Grup = TMesajGrubu::mgTaksit;
  // Checked before the query, so an unusable template returns false with nothing queued.
  if (!AContext.UsableTemplate(InstallmentsTrigger(), "mesaj", hatirlatma.Mesaj)) return false;
  QueueInstallmentReminders(AContext, ADay, hatirlatma, InstallmentsTrigger().Consent);
  return true;
}

}  // namespace

void QueueInstallmentReminders(TTriggerContext& AContext, const TTriggerDay& ADay,
                               const TTaksitHatirlatma& AHatirlatma, TConsentKind AKind) {
  // A positive Gun moves the date back and a negative one moves it forward: on the 10th, 3 gives
  // the 7th and -3 gives the 13th.
  db::ResultSet rows = AContext.Connection().Query(
      InstallmentBalanceSql(AContext.Connection().SqlDialect(), AHatirlatma.Kosul),
      InstallmentBalanceParams(ADay.Today.AddDays(-AHatirlatma.Gun), AHatirlatma.TutarMin,
                               AHatirlatma.TutarMax));
  // All rows share one window, which opens today at Saat and closes 24 hours later.
  const DateTime windowStart = CombineDateTime(ADay.Today, AHatirlatma.Saat);
  for (; !rows.Eof(); rows.Next()) {
    std::string gsm = rows.AsString("Gsm");
    // A number that cannot be normalized skips its own row only; the rest are still queued.
    if (!NormalizeGsm(gsm)) continue;
    const Money unpaid = rows.AsMoney("taksit_tutari");
    // The two empty texts take the places of the child's names, which these templates do not
    // offer.
    const std::string text =
        FillTemplate(AHatirlatma.Mesaj, Trim(rows.AsString("musteri_adi")),
                     Trim(rows.AsString("musteri_soyadi")), "", "",
                     FormatDate(rows.AsDateTime("taksit_tarihi"), AContext.Regional()),
                     FormatAmountTL(unpaid, AContext.Regional()));
    AContext.QueueMessage(ADay.Unit, AKind, AHatirlatma.Grup, gsm, text, false, windowStart,
                          windowStart.AddDays(1));
  }
}

}  // namespace nvq
