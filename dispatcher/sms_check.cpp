// The trigger run's walk, its per-database sequence and the marks of tbQZNSonKontrol.
#include "dispatcher/sms_check.h"

#include <exception>

#include "dispatcher/business_databases.h"
#include "dispatcher/settings_file.h"

namespace nvq {
namespace {

// One daily mark of tbQZNSonKontrol: the column and whether its day is over.
bool DailyMarkDue(const db::ResultSet& marks, const std::string& column, const DateTime& today) {
  if (marks.IsNull(column)) return true;  // never ran: a day long past
  return today.DateOnly() > marks.AsDateTime(column).DateOnly();
}

// tbQZNSonKontrol holds one row; the marks are written to every row so that whichever row
// the server returns first carries them (the table has no key the system relies on).
void WriteMark(db::Connection& AConnection, const std::string& column, const DateTime& value) {
  AConnection.Execute("UPDATE tbQZNSonKontrol SET " + column + " = :" + column,
                      {{column, value}});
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
    try {
      CheckDatabase(business);
    } catch (const std::exception& e) {
      FExecutionResult = std::string(e.what()) + ":" + FExecutionResult;
    }
    FQueueWriter.reset();
    business.Disconnect();
  });
  return FExecutionResult;
}

DateTime TSMSCheck::GetServerDateTime(db::Connection& AConnection) {
  db::ResultSet now =
      AConnection.Query("SELECT " + AConnection.SqlDialect().ServerNow() + " AS DateTime");
  return now.AsDateTime("DateTime");
}

void TSMSCheck::CheckDatabase(db::Connection& AConnection) {
  AConnection.Connect();
  for (const std::string& statement : AConnection.SqlDialect().TriggerSessionSetup())
    AConnection.Execute(statement);

  CheckRetailSummaries(AConnection);

  db::ResultSet marks = AConnection.Query("SELECT * FROM tbQZNSonKontrol");
  if (marks.RowCount() == 0) {
    AConnection.Execute("INSERT INTO tbQZNSonKontrol DEFAULT VALUES");
    marks = AConnection.Query("SELECT * FROM tbQZNSonKontrol");
  }

  const DateTime since =
      marks.IsNull("alisveris_sonrasi") ? GetServerDateTime(AConnection)
                                        : marks.AsDateTime("alisveris_sonrasi");
  if (CheckPurchases(AConnection, since))
    WriteMark(AConnection, "alisveris_sonrasi", GetServerDateTime(AConnection));

  const DateTime today = FEnvironment.LocalClock.Now().DateOnly();
  if (DailyMarkDue(marks, "ozel_gunler", today)) {
    CheckSpecialDays(AConnection);
    WriteMark(AConnection, "ozel_gunler", today);
  }
  if (DailyMarkDue(marks, "taksit_hatirlatma", today)) {
    CheckInstallments(AConnection);
    WriteMark(AConnection, "taksit_hatirlatma", today);
  }
  if (DailyMarkDue(marks, "gecikmis_odeme", today)) {
    CheckLatePayments(AConnection);
    WriteMark(AConnection, "gecikmis_odeme", today);
  }

  CheckScheduledQueries(AConnection, FEnvironment.LocalClock.Now());
  CheckPrepaidOrders(AConnection, FEnvironment.LocalClock.Now());
}

bool TSMSCheck::QueueMessage(db::Connection& AConnection, TMesajGrubu AMesajGrubu,
                             const std::string& AGsm, const std::string& AMesaj, bool AHemenGonder,
                             const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                             int ASmsSayisi) {
  try {
    if (!FQueueWriter || &FQueueWriter->Connection() != &AConnection)
      FQueueWriter = std::make_unique<TQueueWriter>(AConnection, FEnvironment.LocalClock);
    FQueueWriter->Add(AMesajGrubu, AGsm, AMesaj, AHemenGonder, AGondermeBaslangic,
                      AGondermeBitis, ASmsSayisi);
    return true;
  } catch (const std::exception& e) {
    FExecutionResult = e.what();
    return false;
  }
}

}  // namespace nvq
