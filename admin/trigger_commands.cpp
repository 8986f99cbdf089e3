// Reading and writing the first row of a trigger's settings table.
#include "admin/trigger_commands.h"

#include <algorithm>
#include <iostream>
#include <memory>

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

// "on" when the trigger (or, for special days, any of its kinds) is switched on.
std::string State(const TTriggerSettings& ATrigger, const db::ResultSet& ARow) {
  if (ARow.Eof()) return "ayar yok (kapalı)";
  std::string on;
  for (const TSetting& setting : ATrigger.Settings)
    if (setting.Kind == TSettingKind::skOnOff &&
        (ATrigger.OnColumn.empty() ? setting.Column.find("_gonder") != std::string::npos
                                   : setting.Column == ATrigger.OnColumn) &&
        !ARow.IsNull(setting.Column) && ARow.AsInteger(setting.Column) == 1)
      on += (on.empty() ? "" : ", ") + setting.Column;
  if (on.empty()) return "kapalı";
  return ATrigger.OnColumn.empty() ? "açık (" + on + ")" : "açık";
}

void ListTriggers(TAdminContext& AContext, const std::string& ADatabase) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  TTextTable table({"tetikleyici", "açıklama", "durum"});
  for (const TTriggerSettings& trigger : TriggerCatalog()) {
    RequireTables(*connection, ADatabase, {trigger.Table});
    table.AddRow({trigger.Name, trigger.Title, State(trigger, FirstSettingsRow(*connection, trigger.Table))});
  }
  RequireTables(*connection, ADatabase, {"tbQZNSorguListesi"});
  const db::ResultSet queries = connection->Query(
      "SELECT COUNT(*) AS n FROM tbQZNSorguListesi WHERE otomatik_calistir = 1");
  table.AddRow({"stored-queries", "Kayıtlı sorgular ('postilla-admin query')",
                queries.AsString("n") + " otomatik sorgu"});
  table.Print(AContext.Out());
}

void ShowTrigger(TAdminContext& AContext, const std::string& ADatabase, const std::string& AName) {
  const TTriggerSettings& trigger = FindTrigger(AName);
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
  const TTriggerSettings& trigger = FindTrigger(AOptions.Trigger);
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

void AddTriggerCommands(TCommand& ARoot, TAdminContext& AContext) {
  TCommand& triggerCommand =
      ARoot.AddCommand("trigger", "Tetikleyicilerin ayarları (her tetikleyicinin ayar tablosu)");
  triggerCommand.RequireSubcommand();
  AddNamedCommand(triggerCommand, "list", "Tetikleyicileri ve açık olup olmadıklarını gösterir",
                  [&AContext](const std::string& AName) { ListTriggers(AContext, AName); });

  auto show = std::make_shared<std::pair<std::string, std::string>>();
  TCommand& showCommand = triggerCommand.AddCommand("show", "Bir tetikleyicinin ayarlarını gösterir");
  showCommand.Option("veritabani", show->first, "Veri tabanının adı").Required();
  showCommand.Option("tetikleyici", show->second,
                     "purchases, prepaid-orders, store-summaries, special-days, "
                     "installments, late-payments")
      .Required();
  showCommand.OnChosen([&AContext, show] { ShowTrigger(AContext, show->first, show->second); });

  auto options = std::make_shared<TSetOptions>();
  TCommand& set = triggerCommand.AddCommand(
      "set",
      "Ayarları kaydeder: AYAR=DEĞER (on/off, SS:DD, 1234,50, tamsayı; şablon için metin, "
      "@DOSYA ya da - (standart girdi))");
  set.Option("veritabani", options->Database, "Veri tabanının adı").Required();
  set.Option("tetikleyici", options->Trigger, "Tetikleyicinin adı").Required();
  set.Option("ayarlar", options->Assignments, "AYAR=DEĞER ...");
  set.OnChosen([&AContext, options] { SetTrigger(AContext, *options); });
}

}  // namespace nvq::admin
