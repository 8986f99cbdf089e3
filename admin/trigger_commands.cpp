// Reading and writing the first row of a trigger's settings table.
#include "admin/trigger_commands.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "triggers/trigger_list.h"
#include "admin/command_helpers.h"
#include "admin/settings_row.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"
#include "admin/trigger_catalog.h"

namespace nvq::admin {
namespace {

struct TSetOptions {
  std::string Database;
  std::string Trigger;
  std::vector<std::string> Assignments;
};

// "açık" when the trigger is switched on; with several switches (one per kind of message),
// the ones that are on.
std::string State(const TTriggerDescriptor& ATrigger, const db::ResultSet& ARow) {
  if (ARow.Eof()) return "ayar yok (kapalı)";
  size_t switches = 0;
  std::string on;
  for (const TSetting& setting : ATrigger.Settings) {
    if (!setting.Switch) continue;
    ++switches;
    if (!ARow.IsNull(setting.Column) && ARow.AsInteger(setting.Column) == 1)
      on += (on.empty() ? "" : ", ") + setting.Column;
  }
  if (on.empty()) return "kapalı";
  return switches > 1 ? "açık (" + on + ")" : "açık";
}

void ListTriggers(TAdminContext& AContext, const std::string& ADatabase) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  TTextTable table({"tetikleyici", "açıklama", "durum"});
  for (const TTriggerDescriptor* trigger : TriggerList()) {
    RequireTables(*connection, ADatabase, {trigger->Table});
    if (trigger->Layout == TSettingsLayout::slRowPerQuery) {
      const db::ResultSet queries = connection->Query(
          "SELECT COUNT(*) AS n FROM " + trigger->Table + " WHERE otomatik_calistir = 1");
      table.AddRow({trigger->Name, trigger->Title + " ('postilla-admin query')",
                    queries.AsString("n") + " otomatik sorgu"});
      continue;
    }
    table.AddRow({trigger->Name, trigger->Title,
                  State(*trigger, FirstSettingsRow(*connection, trigger->Table))});
  }
  table.Print(AContext.Out());
}

void ShowTrigger(TAdminContext& AContext, const std::string& ADatabase, const std::string& AName) {
  const TTriggerDescriptor& trigger = FindTrigger(AName);
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, {trigger.Table});
  const db::ResultSet row = FirstSettingsRow(*connection, trigger.Table);
  AContext.Out() << trigger.Title << " (" << trigger.Table << "): " << State(trigger, row) << "\n";
  TTextTable table({"ayar", "değer", "anlamı"});
  for (const TSetting& setting : trigger.Settings) {
    std::string value = row.Eof() || !row.HasColumn(setting.Column)
                            ? "(boş)"
                            : ShowSettingValue(setting, row.Get(setting.Column));
    std::replace(value.begin(), value.end(), '\n', ' ');
    table.AddRow({setting.Column, value, setting.Help});
  }
  table.Print(AContext.Out());
}

void SetTrigger(TAdminContext& AContext, const TSetOptions& AOptions) {
  const TTriggerDescriptor& trigger = FindTrigger(AOptions.Trigger);
  if (AOptions.Assignments.empty())
    throw TUsageError("Değiştirilecek ayar verilmedi (AYAR=DEĞER); ayarlar için: "
                      "postilla-admin trigger show " + AOptions.Database + " " + trigger.Name);
  // Every value is checked before anything is written.
  db::Params values;
  for (const std::string& assignment : AOptions.Assignments) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
      throw TUsageError("'" + assignment + "' AYAR=DEĞER biçiminde değil");
    const TSetting& setting = FindSetting(trigger, assignment.substr(0, equals));
    std::string text = assignment.substr(equals + 1);
    if (setting.Kind == TSettingKind::skTemplate) {
      text = ReadTemplateArgument(AContext.In(), text);
      for (const std::string& unknown : UnknownPlaceholders(text, TriggerPlaceholders()))
        std::cerr << "Uyarı: " << setting.Column << " şablonundaki " << unknown
                  << " hiçbir tetikleyicinin doldurduğu bir yer tutucu değil; olduğu gibi gönderilir\n";
    }
    // A setting given twice takes its last value.
    const auto given = std::find_if(values.begin(), values.end(),
                                    [&](const db::Param& AValue) { return AValue.name == setting.Column; });
    if (given != values.end()) values.erase(given);
    values.push_back({setting.Column, ParseSettingValue(setting, text)});
  }
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, {trigger.Table});
  WriteSettingsRow(*connection, trigger.Table, std::move(values));
  AContext.Out() << AOptions.Database << ": " << trigger.Name << " ayarları kaydedildi.\n";
}

}  // namespace

void AddTriggerCommands(CLI::App& AApp, TAdminContext& AContext) {
  CLI::App* triggerCommand =
      AApp.add_subcommand("trigger", "Tetikleyicilerin ayarları (her tetikleyicinin ayar tablosu)");
  triggerCommand->require_subcommand(1);
  AddNamedCommand(*triggerCommand, "list", "Tetikleyicileri ve açık olup olmadıklarını gösterir",
                  [&AContext](const std::string& AName) { ListTriggers(AContext, AName); });

  auto show = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App* showCommand = triggerCommand->add_subcommand("show", "Bir tetikleyicinin ayarlarını gösterir");
  showCommand->add_option("veritabani", show->first, "Veri tabanının adı")->required();
  showCommand->add_option("tetikleyici", show->second, SettingsTriggerNames())->required();
  showCommand->callback([&AContext, show] { ShowTrigger(AContext, show->first, show->second); });

  auto options = std::make_shared<TSetOptions>();
  CLI::App* set = triggerCommand->add_subcommand(
      "set",
      "Ayarları kaydeder: AYAR=DEĞER (on/off, SS:DD, 1234,50, tamsayı; şablon için metin, "
      "@DOSYA ya da - (standart girdi))");
  set->add_option("veritabani", options->Database, "Veri tabanının adı")->required();
  set->add_option("tetikleyici", options->Trigger, "Tetikleyicinin adı")->required();
  set->add_option("ayarlar", options->Assignments, "AYAR=DEĞER ...");
  set->callback([&AContext, options] { SetTrigger(AContext, *options); });
}

}  // namespace nvq::admin
