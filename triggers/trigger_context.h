// What a trigger is handed for its work on one business database: the open connection, the
// local clock and a reading of the database server's, the regional formats, the writers of
// its units and the run's error record. The trigger run builds one per database; a trigger
// reaches nothing else of the run.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/connection.h"
#include "db/unit_of_work.h"
#include "platform/clock.h"
#include "platform/regional_settings.h"
#include "queue/sms_const.h"

namespace nvq {

// The server's current date and time ("SELECT GETDATE() AS DateTime" in the connection's
// dialect). Errors escape.
DateTime ReadServerDateTime(db::Connection& AConnection);

class TTriggerContext {
 public:
  // AErrorRecord is the run's error record: errors the triggers catch replace its text.
  TTriggerContext(db::Connection& AConnection, const Clock& ALocalClock,
                  const TRegionalSettings& ARegional, std::string& AErrorRecord);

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

  // Adds one message to the queue as a write of AUnit (committed with the unit's other writes).
  void QueueMessage(db::TUnitWrites& AUnit, TMesajGrubu AMesajGrubu, const std::string& AGsm,
                    const std::string& AMesaj, bool AHemenGonder,
                    const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                    int ASmsSayisi);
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

 private:
  db::Connection& FConnection;
  const Clock& FLocalClock;
  const TRegionalSettings& FRegional;
  std::string& FErrorRecord;
  std::optional<db::ResultSet> FLastCheck;
};

}  // namespace nvq
