// The number form of the register, the consent settings and the verdict on one number.
#include "queue/consent.h"

#include "platform/text.h"
#include "queue/sms_const.h"

namespace nvq {

// Reduces phone numbers to one key form, reads the two consent settings and asks the register
// about one number or for totals. HasSmsConsent compares gsm exactly, so a number has to go
// through ConsentNumber first or its records are not found. HasSmsConsent and CountSmsConsent
// judge by the same rule, and nothing is cached here: each call queries the database again.
std::optional<std::string> ConsentNumber(std::string_view AGsm) {
  std::string number(AGsm);
  if (!NormalizeGsm(number)) return std::nullopt;
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  if (number.rfind("00", 0) == 0) number.erase(0, 2);
  // 5001112233 gets "90" and 05001112233 gets "9", so both become 905001112233.
  if (number.size() == 10 && number[0] == '5') return "90" + number;
  if (number.size() == 11 && number.rfind("05", 0) == 0) return "9" + number;
  // NormalizeGsm accepts a lone "+", which leaves nothing once the sign is removed.
  if (number.empty()) return std::nullopt;
  return number;
}

TConsentSettings ReadConsentSettings(db::Connection& AConnection) {
  db::ResultSet rows;
  try {
    rows = AConnection.Query(std::string("SELECT ayar, deger FROM ") + kAyarTablosu);
  } catch (const db::DatabaseError& error) {
    // Errors that do not end the database's work fall through to the defaults, with checking off.
    if (error.EndsDatabaseWork()) throw;
    return {};
  }
  TConsentSettings settings;
  for (; !rows.Eof(); rows.Next()) {
    const std::string name = rows.AsString("ayar");
    // Only "1" after trimming switches checking on; if a name occurs twice, the row read last
    // wins.
    if (EqualsNoCase(name, kIzinDenetimiAyari)) settings.Check = Trim(rows.AsString("deger")) == "1";
    if (EqualsNoCase(name, kRetMetniAyari)) settings.Footer = Trim(rows.AsString("deger"));
  }
  return settings;
}

bool HasSmsConsent(db::Connection& AConnection, const std::string& ANumber) {
  // A consent counts only if no refusal is as late or later: consent and refusal both at 10:00
  // give 0, a further consent at 10:01 gives 1. A number without records gives 0, hence false.
  const db::ResultSet row = AConnection.Query(
      std::string("SELECT COUNT(*) AS n FROM ") + kIzinTablosu +
          " i WHERE i.gsm = :gsm AND i.kanal = :kanal AND i.onay = 1 AND NOT EXISTS (SELECT 1 "
          "FROM " + kIzinTablosu + " r WHERE r.gsm = i.gsm AND r.kanal = i.kanal AND r.onay = 0 "
          "AND r.tarih >= i.tarih)",
      {{"gsm", ANumber}, {"kanal", std::string(kSmsKanali)}});
  return row.AsInteger("n") > 0;
}

TConsentCounts CountSmsConsent(db::Connection& AConnection) {
  const std::string table = kIzinTablosu;
  const db::Params kanal = {{"kanal", std::string(kSmsKanali)}};
  TConsentCounts counts;
  counts.Consented =
      AConnection
          .Query("SELECT COUNT(DISTINCT i.gsm) AS n FROM " + table + " i WHERE i.kanal = :kanal "
                 "AND i.onay = 1 AND NOT EXISTS (SELECT 1 FROM " + table + " r WHERE r.gsm = "
                 "i.gsm AND r.kanal = i.kanal AND r.onay = 0 AND r.tarih >= i.tarih)",
                 kanal)
          .AsInteger("n");
  // The strict > mirrors the >= above, so a number whose latest consent and refusal share one time
  // is counted here and not in Consented.
  counts.Refused =
      AConnection
          .Query("SELECT COUNT(DISTINCT r.gsm) AS n FROM " + table + " r WHERE r.kanal = :kanal "
                 "AND r.onay = 0 AND NOT EXISTS (SELECT 1 FROM " + table + " i WHERE i.gsm = "
                 "r.gsm AND i.kanal = r.kanal AND i.onay = 1 AND i.tarih > r.tarih)",
                 kanal)
          .AsInteger("n");
  return counts;
}

std::string WithFooter(const std::string& AText, const std::string& AFooter) {
  if (AFooter.empty()) return AText;
  return AText + " " + AFooter;
}

}  // namespace nvq
