// TSMSCheck, the trigger run: for every active business database it connects, runs the
// message triggers in their fixed order and keeps the marks of tbQZNSonKontrol that make the
// daily triggers run once a day and the purchase trigger go on where it stopped.
// The triggers are private operations of this class, one source each under triggers/.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"
#include "queue/queue_writer.h"
#include "dispatcher/run_environment.h"
#include "queue/sms_const.h"

namespace nvq {

// The calendar date of ADate with the hour, minute and second of ATime; milliseconds 0.
DateTime CombineDateTime(const DateTime& ADate, const DateTime& ATime);
// True when both have the same hour and minute (date and seconds ignored).
bool SameHourMinute(const DateTime& A, const DateTime& B);

class TSMSCheck {
 public:
  explicit TSMSCheck(const TRunEnvironment& AEnvironment);
  ~TSMSCheck();

  // Runs the triggers over every active business database and returns the error record:
  // empty when nothing failed. Errors of listing the databases escape.
  std::string Execute();
  // The server's current date and time ("SELECT GETDATE() AS DateTime"). Errors escape.
  DateTime GetServerDateTime(db::Connection& AConnection);

  const std::string& ExecutionResult() const { return FExecutionResult; }

 private:
  bool OpenProgramConnection();
  void CheckDatabase(db::Connection& AConnection);

  // The triggers, in the order the run calls them. Each catches its own errors into
  // FExecutionResult or lets them through to the per-database guard.
  void CheckRetailSummaries(db::Connection& AConnection);
  // True when it ran to its end; the purchase mark only moves past work that was done.
  bool CheckPurchases(db::Connection& AConnection, const DateTime& since);
  void CheckSpecialDays(db::Connection& AConnection);
  void CheckInstallments(db::Connection& AConnection);
  void CheckLatePayments(db::Connection& AConnection);
  void CheckScheduledQueries(db::Connection& AConnection, const DateTime& now);
  void CheckPrepaidOrders(db::Connection& AConnection, const DateTime& now);

  // Queues one message in the database's tbQZNListe. A failed insert is recorded in
  // FExecutionResult and returns false; the caller goes on.
  bool QueueMessage(db::Connection& AConnection, TMesajGrubu AMesajGrubu, const std::string& AGsm,
                    const std::string& AMesaj, bool AHemenGonder,
                    const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                    int ASmsSayisi);

  const TRunEnvironment FEnvironment;
  std::string FExecutionResult;
  std::unique_ptr<db::Connection> FProgramConnection;
  // The queue writer of the database being worked on (its prepared insert is reused).
  std::unique_ptr<TQueueWriter> FQueueWriter;
};

}  // namespace nvq
