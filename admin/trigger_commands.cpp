// Reading and writing the first row of a trigger's settings table.
#include "admin/trigger_commands.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <variant>

#include "platform/text.h"
#include "triggers/trigger_list.h"
#include "admin/command_helpers.h"
#include "admin/settings_row.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"
#include "admin/trigger_catalog.h"

namespace nvq::admin {
namespace {

// Carries out the trigger commands: listing the triggers with their state, showing one trigger's
// settings, and changing some of them. AddTriggerCommands only registers the commands and the
// places their arguments are read into; the work starts when a command is chosen. A change goes
// through fixed stages: the assignments are parsed, the database is opened and its tables checked,
// the templates are checked against the row as it will stand, and only then is the row written.
struct TSetOptions {
  std::string Database;
  std::string Trigger;
  // The arguments as typed, in the order given; SetTrigger splits them.
  std::vector<std::string> Assignments;
};

// "açık" when the trigger is switched on; with several switches (one per kind of message),
// the ones that are on.
std::string State(const TTriggerDescriptor& ATrigger, const db::ResultSet& ARow) {
  // A table without a row is told apart from a switch that is off, though both mean that the
  // trigger is closed.
  if (ARow.Eof()) return "ayar yok (kapalı)";
  size_t switches = 0;
  std::string on;
  for (const TSetting& setting : ATrigger.Settings) {
    if (!setting.Switch) continue;
    ++switches;
    // Null and anything but 1 count as off.
    if (!ARow.IsNull(setting.Column) && ARow.AsInteger(setting.Column) == 1)
      on += (on.empty() ? "" : ", ") + setting.Column;
  }
  if (on.empty()) return "kapalı";
  // The column names are added only when there is a choice: one switch gives "açık", while several
  // give "açık (...)" with the names of those that are on.
  return switches > 1 ? "açık (" + on + ")" : "açık";
}

void ListTriggers(TAdminContext& AContext, const std::string& ADatabase) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  TTextTable table({"tetikleyici", "açıklama", "durum", "tür"});
  for (const TTriggerDescriptor* trigger : TriggerList()) {
    // One missing table ends the whole listing with an error. Nothing is half printed, since the
    // output is written after the loop.
    RequireTables(*connection, ADatabase, {trigger->Table});
    // Such a trigger has no single switch to show, so its state is the number of its queries that
    // run automatically, which may be 0.
    if (trigger->Layout == TSettingsLayout::slRowPerQuery) {
      const db::ResultSet queries = connection->Query(
          "SELECT COUNT(*) AS n FROM " + trigger->Table + " WHERE otomatik_calistir = 1");
      table.AddRow({trigger->Name, trigger->Title + " ('postilla-admin query')",
                    queries.AsString("n") + " otomatik sorgu", ConsentKindName(trigger->Consent)});
      continue;
    }
    table.AddRow({trigger->Name, trigger->Title,
                  State(*trigger, FirstSettingsRow(*connection, trigger->Table)),
                  ConsentKindName(trigger->Consent)});
  }
  table.Print(AContext.Out());
}

void ShowTrigger(TAdminContext& AContext, const std::string& ADatabase, const std::string& AName) {
  // The name is looked up before the database is opened, so a misspelt trigger is reported without
  // a connection.
  const TTriggerDescriptor& trigger = FindTrigger(AName);
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, {trigger.Table});
  const db::ResultSet row = FirstSettingsRow(*connection, trigger.Table);
  AContext.Out() << trigger.Title << " (" << trigger.Table << "): " << State(trigger, row) << "\n";
  TTextTable table({"ayar", "değer", "anlamı"});
  for (const TSetting& setting : trigger.Settings) {
    // Unlike SetTrigger, this does not call RequireProgramTables, so a column the program would
    // add may be absent. It is shown the same way as a null.
    std::string value = row.Eof() || !row.HasColumn(setting.Column)
                            ? "(boş)"
                            : ShowSettingValue(setting, row.Get(setting.Column));
    // A line break inside a template would split its table row.
    std::replace(value.begin(), value.end(), '\n', ' ');
    table.AddRow({setting.Column, value, setting.Help});
  }
  table.Print(AContext.Out());
  std::ostream& out = AContext.Out();
  out << "Tür: " << ConsentKindName(trigger.Consent) << "\n";
  bool templates = false;
  for (const TSetting& setting : trigger.Settings) {
    if (setting.Kind != TSettingKind::skTemplate) continue;
    if (!templates) out << "Şablonların yer tutucuları:\n";
    templates = true;
    out << "  " << setting.Column << ": " << PlaceholderList(setting.Placeholders) << "\n";
  }
  if (!templates) out << "Şablonu yok: metin rakamlardan kurulur.\n";
}

// The template settings as they will stand once AValues are written over ARow: a template
// given now must name only its placeholders, and one whose switch is (or is being) turned
// on may not be blank. Throws TUsageError saying which and why.
void CheckTemplates(const TTriggerDescriptor& ATrigger, const db::ResultSet& ARow,
                    const db::Params& AValues) {
  // Returns null when AColumn is not among the new values, which differs from a value that was
  // given but is empty.
  const auto given = [&](const std::string& AColumn) -> const db::Value* {
    for (const db::Param& value : AValues)
      if (EqualsNoCase(value.name, AColumn)) return &value.value;
    return nullptr;
  };
  // A missing row or column reads as a null value, so a first-time setup follows the same path as
  // a change.
  const auto stored = [&](const std::string& AColumn) {
    return ARow.Eof() || !ARow.HasColumn(AColumn) ? db::Value() : ARow.Get(AColumn);
  };
  for (const TSetting& setting : ATrigger.Settings) {
    if (setting.Kind != TSettingKind::skTemplate) continue;
    const db::Value* text = given(setting.Column);
    const db::Value* switchGiven = given(setting.SwitchedBy);
    // The new value of the switch wins over the stored one, so turning a switch on and giving its
    // template work in one command, in either order.
    const db::Value switchValue = switchGiven ? *switchGiven : stored(setting.SwitchedBy);
    // Null or a value of another type counts as off.
    const bool on = std::holds_alternative<int64_t>(switchValue) && std::get<int64_t>(switchValue) == 1;
    const db::Value value = text ? *text : stored(setting.Column);
    const std::string templateText =
        std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
    // A template is checked when it is given now or when its switch is turned on now. Otherwise a
    // stored text is left alone, so it cannot block a change to some other setting.
    if (!text && !(switchGiven && on)) continue;
    // A blank template may be saved as long as its switch is off, which also allows clearing one
    // and closing it in the same command.
    if (Trim(templateText).empty() && !on) continue;
    const std::string problem = TemplateProblem(setting, templateText);
    if (problem.empty()) continue;
    // A blank text gets this far only with its switch on, so the message can name that switch as
    // the reason.
    throw TUsageError(ATrigger.Name + ": " + problem +
                      (Trim(templateText).empty() ? " ve '" + setting.SwitchedBy + "' açık" : "") +
                      "; hiçbir şey kaydedilmedi");
  }
}

void SetTrigger(TAdminContext& AContext, const TSetOptions& AOptions) {
  const TTriggerDescriptor& trigger = FindTrigger(AOptions.Trigger);
  if (AOptions.Assignments.empty())
    throw TUsageError("Değiştirilecek ayar verilmedi (AYAR=DEĞER); ayarlar için: "
                      "postilla-admin trigger show " + AOptions.Database + " " + trigger.Name);
  // Every value is checked before anything is written.
  db::Params values;
  for (const std::string& assignment : AOptions.Assignments) {
    // Only the first equals sign splits, so a template may contain more of them. "=5" has no name
    // and is refused.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
      throw TUsageError("'" + assignment + "' AYAR=DEĞER biçiminde değil");
    // The lookup ignores letter case, so from here on the descriptor's spelling of the column is
    // used. That is what lets the exact comparison below recognise the same setting typed in two
    // ways.
    const TSetting& setting = FindSetting(trigger, assignment.substr(0, equals));
    std::string text = assignment.substr(equals + 1);
    // Resolved before parsing, because ParseSettingValue takes a template's final text and not a
    // reference to a file or the input.
    if (setting.Kind == TSettingKind::skTemplate) text = ReadTemplateArgument(AContext.In(), text);
    // A setting given twice takes its last value.
    const auto given = std::find_if(values.begin(), values.end(),
                                    [&](const db::Param& AValue) { return AValue.name == setting.Column; });
    if (given != values.end()) values.erase(given);
    values.push_back({setting.Column, ParseSettingValue(setting, text)});
  }
  // Opened only after the assignments have parsed, so a typing error is reported without touching
  // the database.
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, {trigger.Table});
  // Must come before the row is read and written, since it adds columns that the settings may
  // need.
  RequireProgramTables(*connection, AOptions.Database);
  // Must precede the write: a rejected template then leaves the row as it was, and values is moved
  // away on the next line.
  CheckTemplates(trigger, FirstSettingsRow(*connection, trigger.Table), values);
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

  // Shared with the lambda because the options write into it when the command line is parsed,
  // after this function has returned. AContext is captured by reference and must outlive the
  // commands.
  auto show = std::make_shared<std::pair<std::string, std::string>>();
  TCommand& showCommand = triggerCommand.AddCommand("show", "Bir tetikleyicinin ayarlarını gösterir");
  showCommand.Option("veritabani", show->first, "Veri tabanının adı").Required();
  // The help text is the list of valid names itself, so it follows the run's list of triggers.
  showCommand.Option("tetikleyici", show->second, SettingsTriggerNames()).Required();
  showCommand.OnChosen([&AContext, show] { ShowTrigger(AContext, show->first, show->second); });

  auto options = std::make_shared<TSetOptions>();
  TCommand& set = triggerCommand.AddCommand(
      "set",
      "Ayarları kaydeder: AYAR=DEĞER (on/off, SS:DD, 1234,50, tamsayı; şablon için metin, "
      "@DOSYA ya da - (standart girdi))");
  set.Option("veritabani", options->Database, "Veri tabanının adı").Required();
  set.Option("tetikleyici", options->Trigger, "Tetikleyicinin adı").Required();
  // Not marked as required: with no assignments SetTrigger runs and answers with a hint to the
  // show command for this trigger.
  set.Option("ayarlar", options->Assignments, "AYAR=DEĞER ...");
  set.OnChosen([&AContext, options] { SetTrigger(AContext, *options); });
}

}  // namespace nvq::admin
