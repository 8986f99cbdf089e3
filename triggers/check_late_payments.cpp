// Late-payment reminders (tbQZNGecikmisOdeme): every installment that became a set number of
// days overdue today with an unpaid amount inside the configured bounds gets one message,
// through the installment recipient step.
#include "triggers/installment_query.h"

namespace nvq {
namespace {

// In whole currency units, since Money::FromWhole takes it; this is the upper bound until
// tutar_max is set otherwise.
constexpr int64_t kTutarMaxVarsayilan = 999'999'999;

// Declared ahead because the descriptor stores this function in its schedule, while the function's
// body reads the descriptor back.
bool CheckLatePayments(TTriggerContext& AContext, const TTriggerDay& ADay);

}  // namespace

const TTriggerDescriptor& LatePaymentsTrigger() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for every caller.
  static const TTriggerDescriptor descriptor = {
      .Name = "late-payments",
      .Title = "Gecikmiş ödeme hatırlatmaları",
      .Table = "tbQZNGecikmisOdeme",
      .Settings = {OnOffSetting("aktif", "tetikleyici açık", true),
                   TimeSetting("saat", "gönderme saati"),
                   IntegerSetting("geciken_gun", "kaç gün gecikmiş olanlar", -kEnCokGun, kEnCokGun),
                   AmountSetting("tutar_min", "en düşük kalan tutar", Money()),
                   AmountSetting("tutar_max", "en yüksek kalan tutar",
                                 Money::FromWhole(kTutarMaxVarsayilan)),
                   TemplateSetting("mesaj", "mesaj şablonu", "aktif",
                                   {"MusteriAdi", "MusteriSoyadi", "Tarih", "Tutar"})},
      .Consent = TConsentKind::ckInformational,
      .Schedule = TOnceADay{"gecikmis_odeme", "Gecikmiş ödeme", CheckLatePayments},
  };
  return descriptor;
}

namespace {

// Returns false only for an unusable template; being switched off counts as a finished check.
// Nothing is caught here, so an exception from the settings or the queuing reaches the caller.
bool CheckLatePayments(TTriggerContext& AContext, const TTriggerDay& ADay) {
  const TTriggerSettings settings(AContext.Connection(), LatePaymentsTrigger());
  if (!settings.On("aktif")) return true;
  TTaksitHatirlatma hatirlatma;
  hatirlatma.TutarMax = settings.Amount("tutar_max");
  hatirlatma.TutarMin = settings.Amount("tutar_min");
  hatirlatma.Gun = ReadDayCount(settings, "geciken_gun");
  hatirlatma.Mesaj = settings.Template("mesaj");
  hatirlatma.Saat = settings.Time("saat");
  hatirlatma.Kosul = TVadeKosulu::vkTam;
  hatirlatma.Grup = TMesajGrubu::mgGecikmisOdeme;
  // Tested before any queuing, so a refused template leaves no installment half handled.
  if (!AContext.UsableTemplate(LatePaymentsTrigger(), "mesaj", hatirlatma.Mesaj)) return false;
  // Consent comes from the descriptor, so changing it there changes these messages too.
  QueueInstallmentReminders(AContext, ADay, hatirlatma, LatePaymentsTrigger().Consent);
  return true;
}

}  // namespace

}  // namespace nvq
