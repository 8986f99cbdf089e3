// Consent for commercial messages. A business database may switch consent checking on; then a
// commercial message (a promotion, a greeting) goes only to a number whose latest record in
// the program's consent register tbQZNIzin is a consent for SMS. Informational messages (a
// debt, an installment, an order's state) need none. The register, the switch and the
// optional refusal footer live in the business database; numbers are kept in one form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace nvq {

// Whether a kind of message needs the recipient's consent.
enum class TConsentKind {
  ckCommercial,     // promotions, greetings ("kutlama ve temenni")
  ckInformational,  // a debt, an installment, an order's state, the business's own figures
  ckPerQuery,       // set with each stored query
};

// The register: one row per consent (onay 1) or refusal (onay 0) of a number for a channel
// ("SMS", "ARAMA", "EPOSTA"), with its source and its time. Rows are only added.
inline constexpr const char* kIzinTablosu = "tbQZNIzin";
// The program's own settings of a business database, one text value per name.
inline constexpr const char* kAyarTablosu = "tbQZNAyarlar";
inline constexpr const char* kIzinDenetimiAyari = "izin_denetimi";  // "1": checking on
inline constexpr const char* kRetMetniAyari = "ret_metni";          // the refusal footer
// One row per commercial message not queued for lack of consent: group, number, when.
inline constexpr const char* kIzinsizMesajTablosu = "tbQZNIzinsizMesaj";
inline constexpr const char* kSmsKanali = "SMS";

// The form numbers are registered and looked up in: the digits of a usable number (as
// NormalizeGsm accepts it), a Turkish mobile number as 90 and its ten digits, an
// international one without its "+" or "00". nullopt for a number NormalizeGsm refuses.
std::optional<std::string> ConsentNumber(std::string_view AGsm);

struct TConsentSettings {
  bool Check = false;  // commercial messages only with consent
  std::string Footer;  // appended to commercial texts when not empty
};

// The business database's consent settings; a database without the settings table (not yet
// upgraded) has checking off and no footer. Errors that end the database's work escape.
TConsentSettings ReadConsentSettings(db::Connection& AConnection);

// True when the latest SMS record of ANumber (ConsentNumber form) is a consent; a refusal
// recorded at the same moment as a consent wins. Errors escape.
bool HasSmsConsent(db::Connection& AConnection, const std::string& ANumber);

// Numbers whose latest SMS record is a consent, and those whose latest is a refusal.
struct TConsentCounts {
  int64_t Consented = 0;
  int64_t Refused = 0;
};
TConsentCounts CountSmsConsent(db::Connection& AConnection);

// AText with the refusal footer after it (one blank between), or the text alone.
std::string WithFooter(const std::string& AText, const std::string& AFooter);

}  // namespace nvq
