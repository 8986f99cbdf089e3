// Installment reminders (tbQZNTaksit): every installment that fell due between a set number of
// days ago and now and still has something unpaid gets one message quoting its due date and
// the unpaid amount. Also the recipient step the late-payment reminders share.
#include "dispatcher/sms_check.h"
#include "platform/formats.h"
#include "triggers/installment_query.h"

namespace nvq {
namespace {

// Fixed bounds: the installment reminder has no amount settings.
constexpr int64_t kTaksitSiniri = 99'999'999;

}  // namespace

void TSMSCheck::CheckInstallments(db::Connection& AConnection, db::TUnitWrites& ADay) {
  const db::ResultSet settings = AConnection.Query("SELECT * FROM tbQZNTaksit");
  if (settings.Eof() || settings.AsInteger("aktif") != 1) return;
  TTaksitHatirlatma hatirlatma;
  hatirlatma.Saat = settings.AsDateTime("saat");
  hatirlatma.Gun = ReadDayCount(settings, "kalan_gun");
  hatirlatma.Mesaj = settings.AsString("mesaj");
  hatirlatma.Kosul = TVadeKosulu::vkAralik;
  hatirlatma.TutarMin = Money::FromWhole(-kTaksitSiniri);
  hatirlatma.TutarMax = Money::FromWhole(kTaksitSiniri);
  hatirlatma.Grup = TMesajGrubu::mgTaksit;
  QueueInstallmentReminders(AConnection, ADay, hatirlatma);
}

void TSMSCheck::QueueInstallmentReminders(db::Connection& AConnection, db::TUnitWrites& ADay,
                                          const TTaksitHatirlatma& AHatirlatma) {
  db::ResultSet rows = AConnection.Query(
      InstallmentBalanceSql(AConnection.SqlDialect(), AHatirlatma.Kosul),
      InstallmentBalanceParams(FDailyToday.AddDays(-AHatirlatma.Gun), AHatirlatma.TutarMin,
                               AHatirlatma.TutarMax));
  const DateTime windowStart = CombineDateTime(FDailyToday, AHatirlatma.Saat);
  for (; !rows.Eof(); rows.Next()) {
    std::string gsm = rows.AsString("Gsm");
    if (!NormalizeGsm(gsm)) continue;
    const Money unpaid = rows.AsMoney("taksit_tutari");
    const std::string text =
        FillTemplate(AHatirlatma.Mesaj, Trim(rows.AsString("musteri_adi")),
                     Trim(rows.AsString("musteri_soyadi")), "", "",
                     FormatDate(rows.AsDateTime("taksit_tarihi"), FEnvironment.Regional),
                     FormatAmountTL(unpaid, FEnvironment.Regional));
    QueueMessage(ADay, AHatirlatma.Grup, gsm, text, false, windowStart, windowStart.AddDays(1), 1);
  }
}

}  // namespace nvq
