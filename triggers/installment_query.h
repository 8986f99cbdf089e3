// The installment balance query the installment and late-payment reminders share, and their
// shared recipient step with what it is given: which due dates, which unpaid amounts, which
// text, window and group.
#pragma once

#include <cstdint>
#include <string>

#include "db/connection.h"
#include "queue/sms_const.h"
#include "triggers/trigger_descriptor.h"
#include "triggers/trigger_settings.h"

namespace nvq {

// How the due date is matched against the reference date D.
enum class TVadeKosulu {
  vkAralik,  // from D up to the server's current time, both inclusive (installment reminders)
  vkTam,     // exactly D (late-payment reminders)
};

// The unpaid installments of customers, one row per customer code, names, due date, unpaid
// amount and phone (Kodu, musteri_adi, musteri_soyadi, taksit_tarihi, taksit_tutari, Gsm),
// ordered by customer code then due date. Installments of one customer with the same due date
// and amount form one row. Each installment's payments are summed once, so extra guarantor or
// cashier rows never count a payment twice; nothing is returned for an installment with
// nothing left to pay (less than half a kuruş). Parameters: InstallmentBalanceParams.
std::string InstallmentBalanceSql(const db::Dialect& ADialect, TVadeKosulu AKosul);
// The values of the query: D, the invoice-date limits, and the amount bounds rounded to whole
// numbers (halves to the even neighbour), both inclusive.
db::Params InstallmentBalanceParams(const DateTime& ATarih, const Money& ATutarMin,
                                    const Money& ATutarMax);

// The bounds of the reminders' day counts: a hundred years either way.
inline constexpr int64_t kEnCokGun = 36'500;

// The number of days a setting column holds (NULL reads 0). Throws std::runtime_error naming
// the column when it lies outside the setting's bounds (a hundred years either way).
int64_t ReadDayCount(const TTriggerSettings& ASettings, const std::string& AColumn);

// What the installment recipient step is given by its trigger.
struct TTaksitHatirlatma {
  std::string Mesaj;     // template; {{Tarih}} gets the due date, {{Tutar}} the unpaid amount
  TVadeKosulu Kosul = TVadeKosulu::vkAralik;
  int64_t Gun = 0;       // D = today minus this many days
  Money TutarMin;
  Money TutarMax;
  DateTime Saat;         // its time of day opens the send window
  TMesajGrubu Grup = TMesajGrubu::mgTaksit;
};

// Queues one message into the day's unit for each row of the balance query that
// AHatirlatma selects, with a usable number: the due date and unpaid amount in the run's
// regional formats, sent in a window from the day at Saat to 24 hours later, as messages of
// the consent kind AKind.
void QueueInstallmentReminders(TTriggerContext& AContext, const TTriggerDay& ADay,
                               const TTaksitHatirlatma& AHatirlatma, TConsentKind AKind);

}  // namespace nvq
