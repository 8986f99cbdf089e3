// The trigger run's walk, its per-database sequence and the marks of tbQZNSonKontrol.
#include "dispatcher/sms_check.h"

#include <exception>
#include <stdexcept>

#include "dispatcher/business_databases.h"
#include "dispatcher/run_marks.h"
#include "dispatcher/settings_file.h"

namespace nvq {
namespace {

// One daily mark of tbQZNSonKontrol: the column and whether its day is over.
bool DailyMarkDue(const db::ResultSet& marks, const std::string& column, const DateTime& today) {
  if (marks.IsNull(column)) return true;  // never ran: a day long past
  return today.DateOnly() > marks.AsDateTime(column).DateOnly();
}

}  // namespace

DateTime CombineDateTime(const DateTime& ADate, const DateTime& ATime) {
  return DateTime::FromParts(ADate.Year(), ADate.Month(), ADate.Day(), ATime.Hour(),
                             ATime.Minute(), ATime.Second());
}

bool SameHourMinute(const DateTime& A, const DateTime& B) {
  return A.Hour() == B.Hour() && A.Minute() == B.Minute();
}

TSMSCheck::TSMSCheck(const TRunEnvironment& AEnvironment) : FEnvironment(AEnvironment) {}
TSMSCheck::~TSMSCheck() = default;

bool TSMSCheck::OpenProgramConnection() {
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
  WalkBusinessDatabases(*FProgramConnection, FEnvironment, [this](db::Connection& business) {
    ExecuteOn(business);
    business.Disconnect();
  });
  return FExecutionResult;
}

std::string TSMSCheck::ExecuteOn(db::Connection& AConnection) {
  try {
    CheckDatabase(AConnection);
  } catch (const std::exception& e) {
    FExecutionResult = std::string(e.what()) + ":" + FExecutionResult;
  }
  return FExecutionResult;
}

DateTime TSMSCheck::GetServerDateTime(db::Connection& AConnection) {
  db::ResultSet now =
      AConnection.Query("SELECT " + AConnection.SqlDialect().ServerNow() + " AS DateTime");
  return now.AsDateTime("DateTime");
}

void TSMSCheck::CheckDatabase(db::Connection& AConnection) {
  if (!AConnection.Connected()) AConnection.Connect();
  for (const std::string& statement : AConnection.SqlDialect().TriggerSessionSetup())
    AConnection.Execute(statement);
  try {
    EnsureProgramTables(AConnection);
  } catch (const std::exception& e) {
    RecordTriggerError(e);
  }

  CheckRetailSummaries(AConnection);

  db::ResultSet marks = AConnection.Query("SELECT * FROM tbQZNSonKontrol");
  if (marks.RowCount() == 0) {
    AConnection.Execute("INSERT INTO tbQZNSonKontrol DEFAULT VALUES");
    marks = AConnection.Query("SELECT * FROM tbQZNSonKontrol");
  }

  const DateTime since =
      marks.IsNull("alisveris_sonrasi") ? GetServerDateTime(AConnection)
                                        : marks.AsDateTime("alisveris_sonrasi");
  std::optional<DateTime> retryFrom;
  try {
    retryFrom = ReadProgramMark(AConnection, kAlisverisTekrarIsareti);
  } catch (const std::exception& e) {
    RecordTriggerError(e);
  }
  if (const std::optional<TPurchaseMarks> purchaseMarks =
          CheckPurchases(AConnection, since, retryFrom)) {
    // Both marks together: the examined range moves on only with the note of what to retry.
    db::TUnitOfWork unit("Alışveriş işaretleri");
    WriteLastCheckMark(unit, "alisveris_sonrasi", purchaseMarks->Sonrasi);
    WriteProgramMark(unit, kAlisverisTekrarIsareti, purchaseMarks->Tekrar);
    WriteWholeUnit(AConnection, std::move(unit));
  }

  RunDailyTrigger(AConnection, marks, "ozel_gunler", "Özel günler", &TSMSCheck::CheckSpecialDays);
  RunDailyTrigger(AConnection, marks, "taksit_hatirlatma", "Taksit hatırlatma",
                  &TSMSCheck::CheckInstallments);
  RunDailyTrigger(AConnection, marks, "gecikmis_odeme", "Gecikmiş ödeme",
                  &TSMSCheck::CheckLatePayments);

  CheckScheduledQueries(AConnection, FEnvironment.LocalClock.Now());
  CheckPrepaidOrders(AConnection, FEnvironment.LocalClock.Now());
}

void TSMSCheck::RunDailyTrigger(db::Connection& AConnection, const db::ResultSet& AMarks,
                                const std::string& AColumn, const std::string& ALabel,
                                TDailyTrigger ATrigger) {
  const DateTime today = FEnvironment.LocalClock.Now().DateOnly();
  if (!DailyMarkDue(AMarks, AColumn, today)) return;
  FDailyToday = today;
  try {
    // A day may hold many messages: they go to the database as they come, inside one
    // transaction that only the mark's write ends with a commit.
    db::TStreamedUnit day(AConnection);
    (this->*ATrigger)(AConnection, day);
    WriteLastCheckMark(day, AColumn, today);
    day.Commit();
  } catch (const db::DatabaseError& e) {
    RecordTriggerError(db::DatabaseError(ALabel + ": " + e.what(), e.Scope()));
  } catch (const std::exception& e) {
    RecordTriggerError(std::runtime_error(ALabel + ": " + e.what()));
  }
}

void TSMSCheck::QueueMessage(db::TUnitWrites& AUnit, TMesajGrubu AMesajGrubu,
                             const std::string& AGsm, const std::string& AMesaj, bool AHemenGonder,
                             const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                             int ASmsSayisi) {
  AddQueueRow(AUnit, FEnvironment.LocalClock, AMesajGrubu, AGsm, AMesaj, AHemenGonder,
              AGondermeBaslangic, AGondermeBitis, ASmsSayisi);
}

std::unique_ptr<db::TUnitWriter> TSMSCheck::NewUnitWriter(
    db::Connection& AConnection, std::function<void(const db::TUnitOfWork&)> AOnFailed) {
  return std::make_unique<db::TUnitWriter>(
      AConnection, [this, AOnFailed](const db::TUnitOfWork& AUnit, const db::DatabaseError& AError) {
        FExecutionResult = AUnit.Label() + ": " + AError.what();
        if (AOnFailed) AOnFailed(AUnit);
      });
}

void TSMSCheck::WriteWholeUnit(db::Connection& AConnection, db::TUnitOfWork AUnit) {
  const std::unique_ptr<db::TUnitWriter> writer = NewUnitWriter(AConnection);
  writer->Add(std::move(AUnit));
  writer->Flush();
}

void TSMSCheck::RecordTriggerError(const std::exception& AError) {
  if (const auto* database = dynamic_cast<const db::DatabaseError*>(&AError);
      database && database->EndsDatabaseWork())
    throw *database;
  FExecutionResult = AError.what();
}

}  // namespace nvq
