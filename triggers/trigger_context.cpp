// The services of a trigger's context.
#include "triggers/trigger_context.h"

#include "queue/queue_writer.h"

namespace nvq {

DateTime ReadServerDateTime(db::Connection& AConnection) {
  db::ResultSet now =
      AConnection.Query("SELECT " + AConnection.SqlDialect().ServerNow() + " AS DateTime");
  return now.AsDateTime("DateTime");
}

TTriggerContext::TTriggerContext(db::Connection& AConnection, const Clock& ALocalClock,
                                 const TRegionalSettings& ARegional, std::string& AErrorRecord)
    : FConnection(AConnection),
      FLocalClock(ALocalClock),
      FRegional(ARegional),
      FErrorRecord(AErrorRecord) {}

const db::ResultSet& TTriggerContext::LastCheck() {
  if (!FLastCheck) {
    db::ResultSet marks = FConnection.Query("SELECT * FROM tbQZNSonKontrol");
    if (marks.RowCount() == 0) {
      FConnection.Execute("INSERT INTO tbQZNSonKontrol DEFAULT VALUES");
      marks = FConnection.Query("SELECT * FROM tbQZNSonKontrol");
    }
    FLastCheck = std::move(marks);
  }
  return *FLastCheck;
}

void TTriggerContext::QueueMessage(db::TUnitWrites& AUnit, TMesajGrubu AMesajGrubu,
                                   const std::string& AGsm, const std::string& AMesaj,
                                   bool AHemenGonder, const DateTime& AGondermeBaslangic,
                                   const DateTime& AGondermeBitis, int ASmsSayisi) {
  AddQueueRow(AUnit, FLocalClock, AMesajGrubu, AGsm, AMesaj, AHemenGonder, AGondermeBaslangic,
              AGondermeBitis, ASmsSayisi);
}

std::unique_ptr<db::TUnitWriter> TTriggerContext::NewUnitWriter(
    std::function<void(const db::TUnitOfWork&)> AOnFailed) {
  return std::make_unique<db::TUnitWriter>(
      FConnection, [this, AOnFailed](const db::TUnitOfWork& AUnit, const db::DatabaseError& AError) {
        FErrorRecord = AUnit.Label() + ": " + AError.what();
        if (AOnFailed) AOnFailed(AUnit);
      });
}

void TTriggerContext::WriteWholeUnit(db::TUnitOfWork AUnit) {
  const std::unique_ptr<db::TUnitWriter> writer = NewUnitWriter();
  writer->Add(std::move(AUnit));
  writer->Flush();
}

void TTriggerContext::RecordError(const std::exception& AError) {
  if (const auto* database = dynamic_cast<const db::DatabaseError*>(&AError);
      database && database->EndsDatabaseWork())
    throw *database;
  FErrorRecord = AError.what();
}

}  // namespace nvq
