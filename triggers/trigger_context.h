// What a trigger is handed for its work on one business database: the open connection, the
// local clock and a reading of the database server's, the regional formats, the writers of
// its units, the run's error record and the notes of the run log. The trigger run builds one
// per database; a trigger reaches nothing else of the run.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/unit_of_work.h"
#include "platform/clock.h"
#include "platform/regional_settings.h"
#include "queue/consent.h"
#include "queue/sms_const.h"

namespace nvq {

struct TTriggerDescriptor;

// The server's current date and time ("SELECT GETDATE() AS DateTime" in the connection's
// dialect). Errors escape.
DateTime ReadServerDateTime(db::Connection& AConnection);

// What became of a message handed to TTriggerContext::QueueMessage.
enum class TQueued {
  quQueued,     // a row of the unit
  quNoConsent,  // commercial, checking on, no consent: recorded as held back in the unit
  quBlankText,  // the text came out blank: nothing written, counted for the run log
};

class TTriggerContext {
 public:
  // AErrorRecord is the run's error record: errors the triggers catch replace its text.
  // ANotes receives the run log's lines about this database (without its name).
  TTriggerContext(db::Connection& AConnection, const Clock& ALocalClock,
                  const TRegionalSettings& ARegional, std::string& AErrorRecord,
                  std::vector<std::string>& ANotes);

  db::Connection& Connection() const { return FConnection; }
  // The local clock: run dates, daily marks, send windows.
  DateTime LocalNow() const { return FLocalClock.Now(); }
  // The database server's clock, read now. Errors escape.
  DateTime ServerNow() const { return ReadServerDateTime(FConnection); }
  const TRegionalSettings& Regional() const { return FRegional; }

  // The row of tbQZNSonKontrol, read at the first call for this database (a row with every
  // column NULL is added when the table is empty) and kept: the daily triggers and the
  // purchases see one reading. Errors escape, and a failed reading is tried again.
  const db::ResultSet& LastCheck();

  // Adds one message to the queue as a write of AUnit (committed with the unit's other
  // writes). A commercial text (AKind) gets the database's refusal footer; with consent
  // checking on, a commercial message to a number without consent is not queued but
  // recorded as held back (tbQZNIzinsizMesaj) in the unit. A text that is blank is never
  // queued. sms_sayisi is the parts the final text takes on the gateway account's alphabet.
  // The settings are read at the first call; errors escape.
  TQueued QueueMessage(db::TUnitWrites& AUnit, TConsentKind AKind, TMesajGrubu AMesajGrubu,
                       const std::string& AGsm, const std::string& AMesaj, bool AHemenGonder,
                       const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis);
  // True when ATemplate may be used as the value of the template setting AColumn of ATrigger
  // (not blank, only placeholders that setting lists). Otherwise the run log names the
  // trigger, the setting and why, and the trigger holds its work back for a later run.
  bool UsableTemplate(const TTriggerDescriptor& ATrigger, const std::string& AColumn,
                      const std::string& ATemplate);
  // Why UsableTemplate would refuse ATemplate ("" when it would not), without a note.
  static std::string TemplateRefusal(const TTriggerDescriptor& ATrigger, const std::string& AColumn,
                                     const std::string& ATemplate);

  // A writer of units on the connection: a unit that fails is recorded in the error record as
  // "<label>: <error>" and handed to AOnFailed; nothing of it was written, so a later run
  // offers its work again.
  std::unique_ptr<db::TUnitWriter> NewUnitWriter(
      std::function<void(const db::TUnitOfWork&)> AOnFailed = nullptr);
  // Writes AUnit whole or not at all, a failure recorded as above.
  void WriteWholeUnit(db::TUnitOfWork AUnit);
  // Records a caught error, replacing what the error record held; an error that ends the work
  // on the database (locked, read-only, connection lost) is thrown on instead, to the run's
  // per-database guard, so that the database is given up after one wait and not once per item.
  void RecordError(const std::exception& AError);
  // Adds a line to the run log's notes of this database.
  void Note(std::string ANote);
  // Notes what this database's pass held back, per message group: commercial messages not
  // queued for lack of consent (as committed since the context was made) and texts that came
  // out blank. Called once, at the end of the pass. Errors escape.
  void NoteHeldBack();

 private:
  // The gateway account's alphabet and the consent settings, read at the first message.
  void ReadMessageSettings();

  db::Connection& FConnection;
  const Clock& FLocalClock;
  const TRegionalSettings& FRegional;
  std::string& FErrorRecord;
  std::vector<std::string>& FNotes;
  std::optional<db::ResultSet> FLastCheck;
  DateTime FPassStart;
  std::optional<TConsentSettings> FConsent;
  bool FTurkishShift = false;
  std::map<std::string, bool> FConsentOf;  // per number, as looked up in this pass
  std::map<int, int64_t> FBlankTexts;      // per message group
};

}  // namespace nvq
