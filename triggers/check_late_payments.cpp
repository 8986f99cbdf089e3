// Late-payment reminders (tbQZNGecikmisOdeme): every installment that became a set number of
// days overdue today with an unpaid amount inside the configured bounds gets one message,
// through the installment recipient step.
#include "dispatcher/sms_check.h"
#include "triggers/installment_query.h"

namespace nvq {
namespace {

constexpr int64_t kTutarMaxVarsayilan = 999'999'999;

}  // namespace

void TSMSCheck::CheckLatePayments(db::Connection& AConnection, db::TUnitWrites& ADay) {
  const db::ResultSet settings = AConnection.Query("SELECT * FROM tbQZNGecikmisOdeme");
  if (settings.Eof() || settings.AsInteger("aktif") != 1) return;
  TTaksitHatirlatma hatirlatma;
  hatirlatma.TutarMax = settings.IsNull("tutar_max") ? Money::FromWhole(kTutarMaxVarsayilan)
                                                      : settings.AsMoney("tutar_max");
  hatirlatma.TutarMin = settings.IsNull("tutar_min") ? Money() : settings.AsMoney("tutar_min");
  hatirlatma.Gun = ReadDayCount(settings, "geciken_gun");
  hatirlatma.Mesaj = settings.AsString("mesaj");
  hatirlatma.Saat = settings.AsDateTime("saat");
  hatirlatma.Kosul = TVadeKosulu::vkTam;
  hatirlatma.Grup = TMesajGrubu::mgGecikmisOdeme;
  QueueInstallmentReminders(AConnection, ADay, hatirlatma);
}

}  // namespace nvq
