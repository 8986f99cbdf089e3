// The settings of every trigger as the operator names them: the trigger's name, its settings
// table (one row, the first by id counts) and each column with the kind of value it takes.
// Values are read from the command line as the operator writes them and stored as the
// triggers read them.
#pragma once

#include <string>
#include <vector>

#include "db/value.h"

namespace nvq::admin {

enum class TSettingKind {
  skOnOff,     // "on"/"off" (also açık/kapalı, 1/0), stored 1 or 0
  skTime,      // "HH:MM", stored as that time of day
  skAmount,    // "1234.50" or "1234,50"
  skInteger,   // a whole number within the setting's bounds
  skTemplate,  // a message text; "@FILE" reads it from a file, "-" from standard input
};

struct TSetting {
  std::string Column;
  TSettingKind Kind;
  std::string Help;
  int64_t Min = 0;  // bounds of an skInteger
  int64_t Max = 0;
};

struct TTriggerSettings {
  std::string Name;   // as the operator writes it: "purchases"
  std::string Title;  // Turkish, for listings
  std::string Table;  // its settings table
  std::string OnColumn;  // the column that switches it on ("" when several do)
  std::vector<TSetting> Settings;
};

const std::vector<TTriggerSettings>& TriggerCatalog();
// The trigger named AName; throws TUsageError listing the names when there is none.
const TTriggerSettings& FindTrigger(const std::string& AName);
// The setting AColumn of ATrigger (letter case ignored); throws TUsageError listing them.
const TSetting& FindSetting(const TTriggerSettings& ATrigger, const std::string& AColumn);

// The text AText as a value of ASetting; throws TUsageError saying what form it takes.
// Templates are given already read (see ReadTemplateArgument).
db::Value ParseSettingValue(const TSetting& ASetting, const std::string& AText);
// A stored value shown as the operator writes it ("on", "20:00", "1234.50", the text).
std::string ShowSettingValue(const TSetting& ASetting, const db::Value& AValue);

// The placeholders the triggers fill ("MusteriAdi" ...).
const std::vector<std::string>& TriggerPlaceholders();
// The placeholders of ATemplate ("{{...}}") that name none of AKnown (letter case ignored).
std::vector<std::string> UnknownPlaceholders(const std::string& ATemplate,
                                             const std::vector<std::string>& AKnown);

}  // namespace nvq::admin
