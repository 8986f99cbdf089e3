// TSMSCheck, the trigger run: for every active business database it connects, runs the
// message triggers of TriggerList in their order and keeps the daily marks of tbQZNSonKontrol
// that make the once-a-day triggers run on the first run of each local day. The triggers
// themselves live in triggers/, one file each, and are handed a TTriggerContext.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "dispatcher/run_environment.h"
#include "triggers/trigger_context.h"
#include "triggers/trigger_descriptor.h"

namespace nvq {

class TSMSCheck {
 public:
  explicit TSMSCheck(const TRunEnvironment& AEnvironment);
  ~TSMSCheck();

  // Runs the triggers over every active business database and returns the error record:
  // empty when nothing failed. Errors of listing the databases escape.
  std::string Execute();
  // Runs the triggers of one business database on AConnection (connected here when it is not
  // yet), as Execute does for each listed database, and returns the error record. The
  // operator's preview runs it inside a transaction it rolls back.
  std::string ExecuteOn(db::Connection& AConnection, const std::string& AName = "");
  // What the triggers of one database left for the error record, told apart so that a run can
  // put the records of its databases together in the order of its list.
  struct TDatabaseCheck {
    // The error that ended the database's pass early; empty when none did.
    std::string Failure;
    // The last error the pass recorded and went on after; empty when none.
    std::optional<std::string> LastError;
    // The run log's notes of the database, without its name.
    std::vector<std::string> Notes;
  };
  // Runs the triggers of one business database on AConnection as ExecuteOn does, without the
  // program-tables step (the run's walk has taken it already), leaving the error record alone.
  TDatabaseCheck CheckOne(db::Connection& AConnection);
  // False only when a pass of CheckOne on AConnection, now, would surely neither queue a
  // message nor move a mark: every daily mark is today's and no other trigger is due. It only
  // reads. Errors escape.
  bool AnythingDue(db::Connection& AConnection);
  // The server's current date and time ("SELECT GETDATE() AS DateTime"). Errors escape.
  DateTime GetServerDateTime(db::Connection& AConnection);

  const std::string& ExecutionResult() const { return FExecutionResult; }
  // The run log's lines beside the error record, "<database>: <what was held back and why>":
  // templates a trigger could not use, messages not queued for lack of consent, blank texts.
  const std::vector<std::string>& Notes() const { return FNotes; }

 private:
  bool OpenProgramConnection();
  // The per-database sequence: session set-up, the program's tables, then every trigger of
  // the list. Errors a trigger lets through end the database's work (the per-database guard).
  void CheckDatabase(db::Connection& AConnection, std::string& ARecord,
                     std::vector<std::string>& ANotes, bool AProgramSchema);
  // Runs a daily trigger when its mark in tbQZNSonKontrol is due: its messages and the mark
  // are one unit, so a failure leaves neither and the next run of the day does it again whole.
  void RunDailyTrigger(TTriggerContext& AContext, const TOnceADay& ATrigger);

  const TRunEnvironment FEnvironment;
  std::string FExecutionResult;
  std::vector<std::string> FNotes;
  std::unique_ptr<db::Connection> FProgramConnection;
};

}  // namespace nvq
