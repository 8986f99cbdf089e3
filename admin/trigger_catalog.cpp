// Finding triggers and their settings by the operator's names, and reading and showing values.
#include "admin/trigger_catalog.h"

#include <algorithm>

#include "platform/date_time.h"
#include "platform/money.h"
#include "platform/text.h"
#include "platform/turkish_case.h"
#include "triggers/trigger_list.h"
#include "admin/admin_error.h"

namespace nvq::admin {
namespace {

// Connects the names and texts an operator types with the trigger run's own descriptors.
// FindTrigger and FindSetting look a name up and, when it is unknown, throw a TUsageError that
// lists the valid ones; ParseSettingValue then turns the text into the type stored for that
// setting's kind, and ShowSettingValue goes the other way. Only triggers with a one-row settings
// table take part; those with a row per query are left to another command.
std::string Names(const std::vector<std::string>& ANames) {
  std::string list;
  for (const std::string& name : ANames) list += (list.empty() ? "" : ", ") + name;
  return list;
}

std::vector<std::string> SettingsTriggers() {
  std::vector<std::string> names;
  for (const TTriggerDescriptor* trigger : TriggerList())
    if (trigger->Layout == TSettingsLayout::slOneRow) names.push_back(trigger->Name);
  return names;
}

}  // namespace

const TTriggerDescriptor& FindTrigger(const std::string& AName) {
  // A trigger with a row per query counts as not found even when its name matches, which is why
  // the message also points to the query command. The reference returned is to the run's own
  // descriptor, not to a copy.
  for (const TTriggerDescriptor* trigger : TriggerList())
    if (trigger->Layout == TSettingsLayout::slOneRow && EqualsNoCase(trigger->Name, AName))
      return *trigger;
  throw TUsageError("'" + AName + "' adlı tetikleyici yok. Tetikleyiciler: " +
                    Names(SettingsTriggers()) + " (kayıtlı sorgular için 'postilla-admin query')");
}

const TSetting& FindSetting(const TTriggerDescriptor& ATrigger, const std::string& AColumn) {
  if (const TSetting* setting = ATrigger.FindSetting(AColumn)) return *setting;
  std::vector<std::string> names;
  for (const TSetting& setting : ATrigger.Settings) names.push_back(setting.Column);
  throw TUsageError("'" + ATrigger.Name + "' tetikleyicisinde '" + AColumn +
                    "' ayarı yok. Ayarlar: " + Names(names));
}

std::string SettingsTriggerNames() { return Names(SettingsTriggers()); }

db::Value ParseSettingValue(const TSetting& ASetting, const std::string& AText) {
  // Parsing uses the trimmed text, while the error message and a template keep the text as it was
  // given.
  const std::string text = Trim(AText);
  const std::string what = "'" + ASetting.Column + "' için '" + AText + "' geçersiz: ";
  switch (ASetting.Kind) {
    case TSettingKind::skOnOff: {
      // The braces give an int64_t, so the value is stored as the integer 1 or 0 and not as a
      // bool; ShowSettingValue looks for that type.
      if (const std::optional<bool> on = ParseOnOff(text)) return int64_t{*on ? 1 : 0};
      throw TUsageError(what + "açık ya da kapalı (on/off, evet/hayır) bekleniyor");
    }
    case TSettingKind::skTime: {
      if (const std::optional<DateTime> time = DateTime::ParseTimeOfDay(text)) return *time;
      throw TUsageError(what + "SS:DD biçiminde bir saat bekleniyor (ör. 9:30 ya da 09:30)");
    }
    case TSettingKind::skAmount: {
      std::string decimal = text;
      // Both decimal signs are brought to a point before parsing: "1234,50" is read as "1234.50".
      std::replace(decimal.begin(), decimal.end(), ',', '.');
      const std::optional<Money> amount = Money::Parse(decimal);
      // A form with an exponent, such as "1e3", is refused whatever Money::Parse makes of it.
      if (!amount || decimal.find_first_of("eE") != std::string::npos)
        throw TUsageError(what + "1234.50 ya da 1234,50 biçiminde bir tutar bekleniyor");
      // Every amount setting is a threshold on what a customer spent or owes.
      if (*amount < Money()) throw TUsageError(what + "tutar eksi olamaz");
      return *amount;
    }
    case TSettingKind::skInteger: {
      long long value = 0;
      // Both bounds are allowed values, and text that is not a number gets the same message as one
      // out of range.
      if (!ParseInt64(text, value) || value < ASetting.Min || value > ASetting.Max)
        throw TUsageError(what + std::to_string(ASetting.Min) + " ile " +
                          std::to_string(ASetting.Max) + " arasında bir tamsayı bekleniyor");
      return int64_t{value};
    }
    case TSettingKind::skTemplate:
      // Returned untrimmed, so spaces and line breaks in a template are kept.
      return AText;
  }
  return AText;
}

std::string ShowSettingValue(const TSetting& ASetting, const db::Value& AValue) {
  if (db::IsNull(AValue)) return "(boş)";
  switch (ASetting.Kind) {
    case TSettingKind::skOnOff:
      // Only 1 is on; 0 or 2 shows as off. A value that is not an integer leaves the switch and is
      // shown by its stored type below.
      if (const auto* i = std::get_if<int64_t>(&AValue)) return *i == 1 ? "on" : "off";
      break;
    case TSettingKind::skTime: {
      std::optional<DateTime> time;
      if (const auto* d = std::get_if<DateTime>(&AValue)) time = *d;
      // A stored time may arrive as a DateTime or as text. Text that does not parse leaves time
      // empty and is shown as it stands.
      if (const auto* s = std::get_if<std::string>(&AValue)) time = DateTime::ParseIso(*s);
      if (time) {
        const std::string iso = time->ToIso();
        // In "1899-12-30 09:30:00.000" the five characters from position 11 are "09:30"; the date
        // has no meaning for a time of day.
        return iso.substr(11, 5);
      }
      break;
    }
    case TSettingKind::skAmount:
      if (const auto* m = std::get_if<Money>(&AValue)) return m->ToString();
      break;
    default:
      break;
  }
  // Reached by integers and templates, and by values whose stored type does not fit their kind;
  // these are shown by the type they have.
  if (const auto* i = std::get_if<int64_t>(&AValue)) return std::to_string(*i);
  if (const auto* m = std::get_if<Money>(&AValue)) return m->ToString();
  if (const auto* d = std::get_if<DateTime>(&AValue)) return d->ToIso();
  // Null, integer, amount and time are ruled out by now, so text is expected; std::get throws
  // std::bad_variant_access for anything else.
  return std::get<std::string>(AValue);
}

std::string ConsentKindName(TConsentKind AKind) {
  switch (AKind) {
    case TConsentKind::ckCommercial: return "ticari (izin gerekir)";
    case TConsentKind::ckInformational: return "bilgilendirme";
    case TConsentKind::ckPerQuery: return "sorguya göre";
  }
  return "";
}

}  // namespace nvq::admin
