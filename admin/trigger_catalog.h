// The triggers as the operator names them, found in the trigger run's own list of
// descriptors, and their settings values read from the command line as the operator writes
// them and stored as the triggers read them.
#pragma once

#include <string>
#include <vector>

#include "db/value.h"
#include "triggers/trigger_descriptor.h"

namespace nvq::admin {

// Forms the operator writes, by kind: on/off "on"/"off" (also açık/kapalı, 1/0), stored 1 or
// 0; a time "HH:MM", stored as that time of day; an amount "1234.50" or "1234,50"; an integer
// within the setting's bounds; a template as given ("@FILE" and "-" are read by the caller).

// The trigger with a one-row settings table named AName; throws TUsageError listing the
// names when there is none.
const TTriggerDescriptor& FindTrigger(const std::string& AName);
// The setting AColumn of ATrigger (letter case ignored); throws TUsageError listing them.
const TSetting& FindSetting(const TTriggerDescriptor& ATrigger, const std::string& AColumn);
// The names of the triggers with a one-row settings table, in the run's order, joined by ", ".
std::string SettingsTriggerNames();

// The text AText as a value of ASetting; throws TUsageError saying what form it takes.
// Templates are given already read (see ReadTemplateArgument).
db::Value ParseSettingValue(const TSetting& ASetting, const std::string& AText);
// A stored value shown as the operator writes it ("on", "20:00", "1234.50", the text).
std::string ShowSettingValue(const TSetting& ASetting, const db::Value& AValue);

// "ticari (izin gerekir)", "bilgilendirme", "sorguya göre" for the operator.
std::string ConsentKindName(TConsentKind AKind);

}  // namespace nvq::admin
