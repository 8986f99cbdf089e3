// Reading a settings row through its descriptor.
#include "triggers/trigger_settings.h"

#include <stdexcept>

namespace nvq {

// The table is queried once, here. The readers never move FRow, so they all see the same first
// row, and a change made in the table later needs a new object.
TTriggerSettings::TTriggerSettings(db::Connection& AConnection,
                                   const TTriggerDescriptor& ADescriptor)
    : FDescriptor(ADescriptor), FRow(AConnection.Query("SELECT * FROM " + ADescriptor.Table)) {}

const TSetting& TTriggerSettings::Setting(const std::string& AColumn) const {
  if (const TSetting* setting = FDescriptor.FindSetting(AColumn)) return *setting;
  throw std::logic_error(FDescriptor.Name + ": '" + AColumn + "' is not a listed setting");
}

// The kind check comes before any value is read. The readers take the default with std::get, so a
// descriptor's default must hold the type of its kind, such as int64_t for skOnOff and skInteger.
const TSetting& TTriggerSettings::Declared(const std::string& AColumn, TSettingKind AKind) const {
  const TSetting& setting = Setting(AColumn);
  if (setting.Kind != AKind)
    throw std::logic_error(FDescriptor.Name + ": '" + AColumn + "' is listed with another kind");
  return setting;
}

// A column without a default is read from the row even when NULL: the database layer's
// reading of NULL is then the kind's zero. A column added later may be missing altogether.
bool TTriggerSettings::ReadsDefault(const TSetting& ASetting, const std::string& AColumn) const {
  // The order matters: without a row there is nothing to test for NULL, and a column that may be
  // missing must be ruled out before IsNull names it.
  if (FRow.Eof()) return true;
  if (ASetting.AddedLater && !FRow.HasColumn(AColumn)) return true;
  // With a default of 5, NULL reads 5 while a stored 0 stays 0.
  return !db::IsNull(ASetting.Default) && FRow.IsNull(AColumn);
}

bool TTriggerSettings::On(const std::string& AColumn) const {
  const TSetting& setting = Declared(AColumn, TSettingKind::skOnOff);
  // Other numbers, such as 2 or -1, read as off.
  if (!ReadsDefault(setting, AColumn)) return FRow.AsInteger(AColumn) == 1;
  return !db::IsNull(setting.Default) && std::get<int64_t>(setting.Default) == 1;
}

int64_t TTriggerSettings::Integer(const std::string& AColumn) const {
  const TSetting& setting = Declared(AColumn, TSettingKind::skInteger);
  // Min and Max are not applied here; the caller gets the stored number.
  if (!ReadsDefault(setting, AColumn)) return FRow.AsInteger(AColumn);
  // A NULL default gets this far only when the row, or a column added later, is missing.
  return db::IsNull(setting.Default) ? 0 : std::get<int64_t>(setting.Default);
}

Money TTriggerSettings::Amount(const std::string& AColumn) const {
  const TSetting& setting = Declared(AColumn, TSettingKind::skAmount);
  if (!ReadsDefault(setting, AColumn)) return FRow.AsMoney(AColumn);
  return db::IsNull(setting.Default) ? Money() : std::get<Money>(setting.Default);
}

DateTime TTriggerSettings::Time(const std::string& AColumn) const {
  const TSetting& setting = Declared(AColumn, TSettingKind::skTime);
  // The stored date comes along with the time, so callers should use only the time part.
  if (!ReadsDefault(setting, AColumn)) return FRow.AsDateTime(AColumn);
  return db::IsNull(setting.Default) ? DateTime() : std::get<DateTime>(setting.Default);
}

std::string TTriggerSettings::Template(const std::string& AColumn) const {
  const TSetting& setting = Declared(AColumn, TSettingKind::skTemplate);
  // The text is returned unchecked; TemplateProblem judges whether it can be used.
  if (!ReadsDefault(setting, AColumn)) return FRow.AsString(AColumn);
  return db::IsNull(setting.Default) ? std::string() : std::get<std::string>(setting.Default);
}

}  // namespace nvq
