// TSMSCheck, the trigger run: for every active business database it connects, runs the
// message triggers in their fixed order and keeps the marks of tbQZNSonKontrol that make the
// daily triggers run once a day and the purchase trigger go on where it stopped.
// The triggers are private operations of this class, one source each under triggers/.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/connection.h"
#include "db/unit_of_work.h"
#include "dispatcher/run_environment.h"
#include "queue/queue_writer.h"
#include "queue/sms_const.h"

namespace nvq {

// The calendar date of ADate with the hour, minute and second of ATime; milliseconds 0.
DateTime CombineDateTime(const DateTime& ADate, const DateTime& ATime);
// True when both have the same hour and minute (date and seconds ignored).
bool SameHourMinute(const DateTime& A, const DateTime& B);

struct TTaksitHatirlatma;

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
  std::string ExecuteOn(db::Connection& AConnection);
  // The server's current date and time ("SELECT GETDATE() AS DateTime"). Errors escape.
  DateTime GetServerDateTime(db::Connection& AConnection);

  const std::string& ExecutionResult() const { return FExecutionResult; }

 private:
  // What the after-purchase trigger leaves for its marks: how far purchases were examined, and
  // the oldest purchase whose unit failed (the next run takes it up again).
  struct TPurchaseMarks {
    DateTime Sonrasi;
    std::optional<DateTime> Tekrar;
  };
  using TDailyTrigger = void (TSMSCheck::*)(db::Connection&, db::TUnitWrites&);

  bool OpenProgramConnection();
  void CheckDatabase(db::Connection& AConnection);
  // Runs a daily trigger when its mark in tbQZNSonKontrol is due: its messages and the mark
  // are one unit, so a failure leaves neither and the next run of the day does it again whole.
  void RunDailyTrigger(db::Connection& AConnection, const db::ResultSet& AMarks,
                       const std::string& AColumn, const std::string& ALabel,
                       TDailyTrigger ATrigger);

  // The triggers, in the order the run calls them. Errors that end the database's work
  // (RecordTriggerError) reach the per-database guard; others are recorded and the run goes on.
  void CheckRetailSummaries(db::Connection& AConnection);
  // nullopt when the purchases could not be examined: the marks then stay where they were.
  std::optional<TPurchaseMarks> CheckPurchases(db::Connection& AConnection, const DateTime& since,
                                               const std::optional<DateTime>& ARetryFrom);
  // Daily triggers add their messages to ADay and let every error through.
  void CheckSpecialDays(db::Connection& AConnection, db::TUnitWrites& ADay);
  void CheckInstallments(db::Connection& AConnection, db::TUnitWrites& ADay);
  void CheckLatePayments(db::Connection& AConnection, db::TUnitWrites& ADay);
  // The installment recipient step the two installment triggers share.
  void QueueInstallmentReminders(db::Connection& AConnection, db::TUnitWrites& ADay,
                                 const TTaksitHatirlatma& AHatirlatma);
  void CheckScheduledQueries(db::Connection& AConnection, const DateTime& now);
  void CheckPrepaidOrders(db::Connection& AConnection, const DateTime& now);
  // Adds to AUnit one message per authorised user with the day's figures of the user's stores
  // that sold or took returns; ANetSatis shows the net quantity, else sales and returns.
  void QueueRetailSummaries(db::Connection& AConnection, db::TUnitOfWork& AUnit, bool ANetSatis,
                            const DateTime& now);

  // Adds one message to the queue as a write of AUnit (committed with the unit's other writes).
  void QueueMessage(db::TUnitWrites& AUnit, TMesajGrubu AMesajGrubu, const std::string& AGsm,
                    const std::string& AMesaj, bool AHemenGonder,
                    const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                    int ASmsSayisi);
  // A writer of units on AConnection: a unit that fails is recorded in ExecutionResult as
  // "<label>: <error>" and handed to AOnFailed; nothing of it was written, so a later run
  // offers its work again.
  std::unique_ptr<db::TUnitWriter> NewUnitWriter(
      db::Connection& AConnection,
      std::function<void(const db::TUnitOfWork&)> AOnFailed = nullptr);
  // Writes AUnit whole or not at all, a failure recorded as above.
  void WriteWholeUnit(db::Connection& AConnection, db::TUnitOfWork AUnit);
  // Records a caught error in ExecutionResult, replacing what it held; an error that ends the
  // work on the database (locked, read-only, connection lost) is thrown on instead, to the
  // per-database guard, so that the database is given up after one wait and not once per item.
  void RecordTriggerError(const std::exception& AError);

  const TRunEnvironment FEnvironment;
  std::string FExecutionResult;
  // The local day the running daily trigger works for: the day its mark records, read once so
  // that a run crossing midnight cannot greet one day's customers under the other day's mark.
  DateTime FDailyToday;
  std::unique_ptr<db::Connection> FProgramConnection;
};

}  // namespace nvq
