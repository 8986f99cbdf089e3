// The descriptor of a message trigger: what it is called, where its settings live and what
// each settings column takes, the placeholders its templates may use, its kind for consent,
// and how often the trigger run calls it and with what. One descriptor per trigger file; the
// trigger run and the operator's tool both read it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/unit_of_work.h"
#include "db/value.h"
#include "queue/consent.h"
#include "triggers/trigger_context.h"

namespace nvq {

enum class TSettingKind {
  skOnOff,     // on only when exactly 1
  skTime,      // a time of day (its date is not looked at)
  skAmount,    // an amount of money
  skInteger,   // a whole number within the setting's bounds
  skTemplate,  // a message text
};

// One column of a trigger's settings table.
struct TSetting {
  std::string Column{};
  TSettingKind Kind = TSettingKind::skInteger;
  std::string Help{};  // Turkish, for the operator
  int64_t Min = 0;    // bounds of an skInteger
  int64_t Max = 0;
  // What the trigger reads when the column is NULL; a NULL here reads the kind's zero
  // (off, 0, 0,00, midnight, an empty text).
  db::Value Default{};
  // The column switches the trigger, or one kind of its messages, on.
  bool Switch = false;
  // A template: the placeholders it may use, without braces ("MusteriAdi"), and the on/off
  // setting that puts it to use: a template whose switch is on may not be empty.
  std::vector<std::string> Placeholders{};
  std::string SwitchedBy{};
  // A column later versions added: a table that lacks it (a database whose upgrade could not
  // add it) reads the default.
  bool AddedLater = false;
};

// How the settings are kept.
enum class TSettingsLayout {
  slOneRow,       // one row in Table; the first row the server returns counts
  slRowPerQuery,  // one row per stored query in Table, kept by 'postilla-admin query'
};

// What a daily trigger works for: the local day its mark records, read once so that a run
// crossing midnight cannot greet one day's customers under the other day's mark, and the unit
// its messages join, which commits with the mark unless the trigger holds the day back.
struct TTriggerDay {
  DateTime Today;
  db::TUnitWrites& Unit;
};

// Called on every run. Errors the trigger lets through end the work on the database.
struct TEveryRun {
  void (*Run)(TTriggerContext& AContext);
  // Whether Run, called now, could queue a message or move a mark; false only when it surely
  // would not. It only reads; ALastCheck is the row of tbQZNSonKontrol. Errors escape (the
  // database is then worked on in full). A run leaves a database none of whose triggers is
  // due, and which has nothing to send or to ask a report for, after this one look.
  bool (*Due)(TTriggerContext& AContext, const db::ResultSet& ALastCheck);
};
// Called on the first run of a local day, keyed by MarkColumn of tbQZNSonKontrol: the day's
// messages and the mark commit together, and an error leaves neither and goes to the error
// record as "<Label>: <error>". Run returns false to hold the day back (a template it cannot
// use): nothing of the day is written and a later run does it again.
struct TOnceADay {
  std::string MarkColumn;
  std::string Label;
  bool (*Run)(TTriggerContext& AContext, const TTriggerDay& ADay);
};

struct TTriggerDescriptor {
  std::string Name{};   // as the operator writes it: "purchases"
  std::string Title{};  // Turkish, for listings
  std::string Table{};  // its settings table
  TSettingsLayout Layout = TSettingsLayout::slOneRow;
  std::vector<TSetting> Settings{};
  // Stored queries fill one placeholder per column of their result instead of the templates'
  // listed ones.
  bool ResultColumnPlaceholders = false;
  TConsentKind Consent = TConsentKind::ckInformational;
  std::variant<TEveryRun, TOnceADay> Schedule{};

  // The setting of AColumn (letter case ignored); nullptr when the trigger has none.
  const TSetting* FindSetting(const std::string& AColumn) const;
};

// Settings columns as the descriptors list them.
TSetting OnOffSetting(const std::string& AColumn, const std::string& AHelp, bool ASwitch = false);
TSetting TimeSetting(const std::string& AColumn, const std::string& AHelp);
TSetting AmountSetting(const std::string& AColumn, const std::string& AHelp,
                       db::Value ADefault = {});
TSetting IntegerSetting(const std::string& AColumn, const std::string& AHelp, int64_t AMin,
                        int64_t AMax, db::Value ADefault = {});
// A template put to use by the on/off setting ASwitchedBy, filled with APlaceholders.
TSetting TemplateSetting(const std::string& AColumn, const std::string& AHelp,
                         const std::string& ASwitchedBy, std::vector<std::string> APlaceholders);

// The placeholders ("{{...}}") of ATemplate that name none of AKnown (letter case ignored),
// as written, in their order.
std::vector<std::string> UnknownPlaceholders(const std::string& ATemplate,
                                             const std::vector<std::string>& AKnown);
// Why ATemplate cannot be the value of the template ASetting when its switch is on (in
// Turkish; "" when it can): it is blank, or names placeholders the setting does not list.
std::string TemplateProblem(const TSetting& ASetting, const std::string& ATemplate);
// "{{A}}, {{B}}" of the names, given with or without their braces.
std::string PlaceholderList(const std::vector<std::string>& ANames);

}  // namespace nvq
