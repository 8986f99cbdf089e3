// Looking up and listing the settings of a descriptor.
#include "triggers/trigger_descriptor.h"

#include <algorithm>

#include "platform/text.h"

namespace nvq {

// The first match wins if two columns differ only in letter case. The pointer leads into Settings,
// so it holds only while the descriptor lives and its list is unchanged.
const TSetting* TTriggerDescriptor::FindSetting(const std::string& AColumn) const {
  for (const TSetting& setting : Settings)
    if (EqualsNoCase(setting.Column, AColumn)) return &setting;
  return nullptr;
}

// Like the other builders below, this names only the fields its kind needs, in the order TSetting
// declares them; the rest keep their initial values. Default stays NULL here, so the switch reads
// as off.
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

// The bounds are only stored; ADefault is not compared with them.
TSetting IntegerSetting(const std::string& AColumn, const std::string& AHelp, int64_t AMin,
                        int64_t AMax, db::Value ADefault) {
  return {.Column = AColumn, .Kind = TSettingKind::skInteger, .Help = AHelp, .Min = AMin,
          .Max = AMax, .Default = std::move(ADefault)};
}

TSetting TemplateSetting(const std::string& AColumn, const std::string& AHelp,
                         const std::string& ASwitchedBy, std::vector<std::string> APlaceholders) {
  return {.Column = AColumn, .Kind = TSettingKind::skTemplate, .Help = AHelp,
          .Placeholders = std::move(APlaceholders), .SwitchedBy = ASwitchedBy};
}

// With "MusteriAdi" known, "{{musteriadi}} {{Tutar}}" gives only "{{Tutar}}". Names are not
// trimmed, so "{{ MusteriAdi }}" counts as unknown, and a repeated unknown name is listed each
// time.
std::vector<std::string> UnknownPlaceholders(const std::string& ATemplate,
                                             const std::vector<std::string>& AKnown) {
  std::vector<std::string> unknown;
  // The search goes on just after the opening braces, not after the closing ones, so "{{A{{B}}" is
  // examined as "A{{B" and then as "B".
  for (size_t open = ATemplate.find("{{"); open != std::string::npos;
       open = ATemplate.find("{{", open + 2)) {
    const size_t close = ATemplate.find("}}", open + 2);
    // Without closing braces after this point no later opening can be closed either, so the scan
    // ends; the unclosed one is not reported.
    if (close == std::string::npos) break;
    const std::string name = ATemplate.substr(open + 2, close - open - 2);
    const bool isKnown = std::any_of(AKnown.begin(), AKnown.end(),
                                     [&](const std::string& k) { return EqualsNoCase(k, name); });
    if (!isKnown) unknown.push_back("{{" + name + "}}");
  }
  return unknown;
}

std::string PlaceholderList(const std::vector<std::string>& ANames) {
  std::string list;
  for (const std::string& name : ANames) {
    if (!list.empty()) list += ", ";
    // TemplateProblem passes both forms: unknown names come with braces, the setting's own list
    // without.
    list += name.rfind("{{", 0) == 0 ? name : "{{" + name + "}}";
  }
  return list;
}

std::string TemplateProblem(const TSetting& ASetting, const std::string& ATemplate) {
  // A blank text has no placeholders and would pass the check below, so it is refused first.
  if (Trim(ATemplate).empty()) return "'" + ASetting.Column + "' şablonu boş";
  const std::vector<std::string> unknown = UnknownPlaceholders(ATemplate, ASetting.Placeholders);
  if (unknown.empty()) return "";
  return "'" + ASetting.Column + "' şablonundaki " + PlaceholderList(unknown) +
         " bu şablonda doldurulmaz (doldurulanlar: " +
         (ASetting.Placeholders.empty() ? std::string("yok") : PlaceholderList(ASetting.Placeholders)) +
         ")";
}

}  // namespace nvq
