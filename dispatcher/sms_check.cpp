// The trigger run's walk, its per-database sequence and the daily marks of tbQZNSonKontrol.
#include "dispatcher/sms_check.h"

#include <exception>
#include <stdexcept>
#include <variant>

#include "dispatcher/business_databases.h"
#include "dispatcher/program_schema.h"
#include "dispatcher/settings_file.h"
#include "triggers/trigger_list.h"
#include "triggers/trigger_marks.h"

namespace nvq {
namespace {

// One daily mark of tbQZNSonKontrol: the column and whether its day is over.
bool DailyMarkDue(const db::ResultSet& marks, const std::string& column, const DateTime& today) {
  if (marks.IsNull(column)) return true;  // never ran: a day long past
  // Whole dates are compared, so a mark from 23:50 yesterday is due at 00:05 today, while one
  // dated later than today is not due.
  return today.DateOnly() > marks.AsDateTime(column).DateOnly();
}

}  // namespace

TSMSCheck::TSMSCheck(const TRunEnvironment& AEnvironment) : FEnvironment(AEnvironment) {}
TSMSCheck::~TSMSCheck() = default;

bool TSMSCheck::OpenProgramConnection() {
  // Dropped before the attempt, so a failure leaves no earlier connection behind; the error text
  // goes to FExecutionResult, which Execute appends to its message.
  FProgramConnection.reset();
  try {
    const IXMLAyarlarType settings = ReadSettingsFile(FEnvironment.SettingsPath);
    FProgramConnection = ConnectProgramDatabase(settings, FEnvironment);
    return true;
  } catch (const std::exception& e) {
    FExecutionResult = e.what();
    return false;
  }
}

std::string TSMSCheck::Execute() {
  if (!OpenProgramConnection()) return "Veri tabanı bağlantısı yapılamadı: " + FExecutionResult;
  WalkBusinessDatabases(*FProgramConnection, FEnvironment,
                        [this](db::Connection& business, const std::string& name) {
                          // ExecuteOn catches what a std::exception ends early, so the walk still
                          // reaches the disconnect and goes on to the next database.
                          ExecuteOn(business, name);
                          business.Disconnect();
                        });
  return FExecutionResult;
}

std::string TSMSCheck::ExecuteOn(db::Connection& AConnection, const std::string& AName) {
  std::vector<std::string> notes;
  try {
    // The member itself serves as the record, so what the pass records lands in the result that
    // Execute returns.
    CheckDatabase(AConnection, FExecutionResult, notes, true);
  } catch (const std::exception& e) {
    // The error that ended the pass goes in front of what the record holds: "A" over a record "B"
    // gives "A:B", over an empty one "A:".
    FExecutionResult = std::string(e.what()) + ":" + FExecutionResult;
  }
  // Copied after the catch, so notes gathered before a pass failed are kept too.
  for (const std::string& note : notes) FNotes.push_back(AName.empty() ? note : AName + ": " + note);
  return FExecutionResult;
}

TSMSCheck::TDatabaseCheck TSMSCheck::CheckOne(db::Connection& AConnection) {
  // A record no error text equals: still there at the end, nothing was recorded.
  static const std::string kNothing(1, '\0');
  TDatabaseCheck check;
  std::string record = kNothing;
  try {
    CheckDatabase(AConnection, record, check.Notes, false);
  } catch (const std::exception& e) {
    check.Failure = e.what();
  }
  // Compared with the marker and not with empty, so a recorded error whose text is empty still
  // counts as one.
  if (record != kNothing) check.LastError = record;
  return check;
}

bool TSMSCheck::AnythingDue(db::Connection& AConnection) {
  for (const std::string& statement : AConnection.SqlDialect().TriggerSessionSetup())
    AConnection.Execute(statement);
  const db::ResultSet marks = AConnection.Query("SELECT * FROM tbQZNSonKontrol");
  if (marks.Eof()) return true;  // the first pass adds the row
  // The context needs somewhere to write; whatever the Due checks leave in these two is dropped on
  // return.
  std::string record;
  std::vector<std::string> notes;
  TTriggerContext context(AConnection, FEnvironment.LocalClock, FEnvironment.Regional, record,
                          notes);
  const DateTime today = FEnvironment.LocalClock.Now().DateOnly();
  for (const TTriggerDescriptor* trigger : TriggerList()) {
    if (const auto* daily = std::get_if<TOnceADay>(&trigger->Schedule)) {
      // One due trigger settles the answer, so the remaining ones are not asked.
      if (DailyMarkDue(marks, daily->MarkColumn, today)) return true;
    } else if (std::get<TEveryRun>(trigger->Schedule).Due(context, marks)) {
      return true;
    }
  }
  return false;
}

DateTime TSMSCheck::GetServerDateTime(db::Connection& AConnection) {
  return ReadServerDateTime(AConnection);
}

void TSMSCheck::CheckDatabase(db::Connection& AConnection, std::string& ARecord,
                              std::vector<std::string>& ANotes, bool AProgramSchema) {
  // A caller may hand over an open connection, with a transaction already running on it; it is
  // used as it is.
  if (!AConnection.Connected()) AConnection.Connect();
  for (const std::string& statement : AConnection.SqlDialect().TriggerSessionSetup())
    AConnection.Execute(statement);
  TTriggerContext context(AConnection, FEnvironment.LocalClock, FEnvironment.Regional,
                          ARecord, ANotes);
  if (AProgramSchema) {
    try {
      EnsureProgramSchema(AConnection);
    } catch (const std::exception& e) {
      // A failed schema step is recorded but does not stop the pass: the triggers below still run.
      context.RecordError(e);
    }
  }

  // The two kinds fail differently. RunDailyTrigger records what its trigger throws and the loop
  // goes on; an exception from an every-run trigger leaves this method, skipping the later
  // triggers and NoteHeldBack.
  for (const TTriggerDescriptor* trigger : TriggerList()) {
    if (const auto* daily = std::get_if<TOnceADay>(&trigger->Schedule))
      RunDailyTrigger(context, *daily);
    else
      std::get<TEveryRun>(trigger->Schedule).Run(context);
  }
  try {
    context.NoteHeldBack();
  } catch (const std::exception& e) {
    context.RecordError(e);
  }
}

void TSMSCheck::RunDailyTrigger(TTriggerContext& AContext, const TOnceADay& ATrigger) {
  // Read once for both the check and the mark, so a trigger that works past midnight marks the day
  // it began, and the new day is still due.
  const DateTime today = FEnvironment.LocalClock.Now().DateOnly();
  // Outside the try: an error while reading the marks is not recorded here but ends the database's
  // pass.
  if (!DailyMarkDue(AContext.LastCheck(), ATrigger.MarkColumn, today)) return;
  try {
    // A day may hold many messages: they go to the database as they come, inside one
    // transaction that only the mark's write ends with a commit.
    db::TStreamedUnit day(AContext.Connection());
    // Returning before the mark is written leaves the trigger due, so a later run tries it again.
    if (!ATrigger.Run(AContext, TTriggerDay{today, day})) return;  // held back: rolled back
    WriteLastCheckMark(day, ATrigger.MarkColumn, today);
    day.Commit();
  } catch (const db::DatabaseError& e) {
    // Handled apart from other exceptions so that the label can be added while the error's Scope
    // is kept, which a runtime_error would lose.
    AContext.RecordError(db::DatabaseError(ATrigger.Label + ": " + e.what(), e.Scope()));
  } catch (const std::exception& e) {
    AContext.RecordError(std::runtime_error(ATrigger.Label + ": " + e.what()));
  }
}

}  // namespace nvq
