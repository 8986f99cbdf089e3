// Looking up and listing the settings of a descriptor.
#include "triggers/trigger_descriptor.h"

#include "platform/text.h"

namespace nvq {

const TSetting* TTriggerDescriptor::FindSetting(const std::string& AColumn) const {
  for (const TSetting& setting : Settings)
    if (EqualsNoCase(setting.Column, AColumn)) return &setting;
  return nullptr;
}

TSetting OnOffSetting(const std::string& AColumn, const std::string& AHelp, bool ASwitch) {
  return {.Column = AColumn, .Kind = TSettingKind::skOnOff, .Help = AHelp, .Switch = ASwitch};
}

TSetting TimeSetting(const std::string& AColumn, const std::string& AHelp) {
  return {.Column = AColumn, .Kind = TSettingKind::skTime, .Help = AHelp};
}

TSetting AmountSetting(const std::string& AColumn, const std::string& AHelp, db::Value ADefault) {
  return {.Column = AColumn, .Kind = TSettingKind::skAmount, .Help = AHelp,
          .Default = std::move(ADefault)};
}

TSetting IntegerSetting(const std::string& AColumn, const std::string& AHelp, int64_t AMin,
                        int64_t AMax, db::Value ADefault) {
  return {.Column = AColumn, .Kind = TSettingKind::skInteger, .Help = AHelp, .Min = AMin,
          .Max = AMax, .Default = std::move(ADefault)};
}

TSetting TemplateSetting(const std::string& AColumn, const std::string& AHelp) {
  return {.Column = AColumn, .Kind = TSettingKind::skTemplate, .Help = AHelp};
}

}  // namespace nvq
