// Taking, renewing, confirming and giving back the lease row of tbQZNKilit. Every write of the
// row raises its version (surum); a taker writes only over the version it has judged, so two
// takers that read the same free row cannot both have it.
#include "dispatcher/database_lease.h"

#include <cstdio>
#include <random>
#include <vector>

#include "platform/process_identity.h"
#include "platform/text.h"

namespace nvq {
namespace {

// The one lease of a business database.
constexpr const char* kLeaseKey = "veritabani";
// A taker that finds the row changed between its reading and its writing reads it again.
constexpr int kTakeAttempts = 3;

constexpr const char* kRenewSql =
    "UPDATE tbQZNKilit SET bitis = :bitis, surum = surum + 1 "
    "WHERE kilit = :kilit AND sahip = :sahip AND bitis IS NOT NULL";
constexpr const char* kConfirmSql =
    "UPDATE tbQZNKilit SET surum = surum + 1 "
    "WHERE kilit = :kilit AND sahip = :sahip AND bitis IS NOT NULL";
constexpr const char* kGiveBackSql =
    "UPDATE tbQZNKilit SET bitis = NULL, surum = surum + 1 WHERE kilit = :kilit AND sahip = :sahip";

DateTime ServerNow(db::Connection& AConnection) {
  return AConnection.Query("SELECT " + AConnection.SqlDialect().ServerNow() + " AS DateTime")
      .AsDateTime("DateTime");
}

std::string NewToken(const TProcessIdentity& AIdentity) {
  std::random_device random;
  char part[17];
  std::snprintf(part, sizeof part, "%08x%08x", random(), random());
  return AIdentity.SystemKey + "|" + std::to_string(AIdentity.ProcessId) + "|" +
         std::to_string(AIdentity.StartTicks) + "|" + part;
}

// Whether the holder a token names still runs, when it is a process of this system.
TProcessLife HolderLife(const std::string& AToken) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar; (bar = AToken.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(AToken.substr(start, bar - start));
  parts.push_back(AToken.substr(start));
  if (parts.size() != 4) return TProcessLife::plUnknown;
  try {
    return ProcessLife(parts[0], std::stoll(parts[1]), std::stoull(parts[2]));
  } catch (const std::exception&) {
    return TProcessLife::plUnknown;
  }
}

std::string Moment(const db::ResultSet& ARow, const std::string& AColumn) {
  return ARow.IsNull(AColumn) ? "?" : ARow.AsDateTime(AColumn).ToIso().substr(0, 19);
}

std::string DescribeHolder(const db::ResultSet& ARow) {
  return ARow.AsString("program") + ", makine " + ARow.AsString("makine") + ", işlem " +
         ARow.AsString("islem_no") + ", başlangıç " + Moment(ARow, "baslangic") + ", bitiş " +
         Moment(ARow, "bitis");
}

}  // namespace

TDatabaseLease::TDatabaseLease(std::unique_ptr<db::Connection> AConnection,
                               const TLeaseSettings& ASettings, const std::string& AProgram)
    : FOwned(std::move(AConnection)),
      FConnection(*FOwned),
      FSettings(ASettings),
      FProgram(AProgram),
      FToken(NewToken(CurrentProcess())) {
  Start();
}

TDatabaseLease::TDatabaseLease(db::Connection& AWork, TConnectionMaker AMakeConnection,
                               const TLeaseSettings& ASettings, const std::string& AProgram)
    : FConnection(AWork),
      FMakeConnection(std::move(AMakeConnection)),
      FSettings(ASettings),
      FProgram(AProgram),
      FToken(NewToken(CurrentProcess())) {
  Start();
}

void TDatabaseLease::Start() {
  if (!FConnection.Connected()) FConnection.Connect();
  Take();
  FKeeper = std::thread([this] { KeepRenewed(); });
}

TDatabaseLease::~TDatabaseLease() {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  FKeeper.join();
  GiveBack();
  if (FOwned) FOwned->Disconnect();
  if (FRenewal) FRenewal->Disconnect();
}

void TDatabaseLease::Take() {
  const TProcessIdentity self = CurrentProcess();
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    db::Transaction transaction(FConnection);
    const DateTime now = ServerNow(FConnection);
    const db::ResultSet row =
        FConnection.Query("SELECT * FROM tbQZNKilit WHERE kilit = :kilit", {{"kilit", kLeaseKey}});
    db::Params values = {{"sahip", FToken},
                         {"makine", self.HostName},
                         {"islem_no", self.ProcessId},
                         {"program", FProgram},
                         {"baslangic", now},
                         {"bitis", now.AddMilliseconds(FSettings.Duration.count())},
                         {"kilit", std::string(kLeaseKey)}};
    if (row.Eof()) {
      values.push_back({"surum", int64_t{0}});
      try {
        FConnection.Execute(db::InsertSql("tbQZNKilit", {"kilit", "sahip", "makine", "islem_no", "program",
                                                          "baslangic", "bitis", "surum"}),
                             values);
      } catch (const db::DatabaseError& error) {
        if (!error.IsUniqueKeyViolation()) throw;
        continue;  // another taker made the row first: judge it
      }
      transaction.Commit();
      return;
    }
    // A holder on this system is judged by its process alone, so that neither its clock nor
    // this one's (another time zone, a clock set by hand) can end a live run's lease.
    if (!row.IsNull("bitis")) {
      const TProcessLife holder = HolderLife(row.AsString("sahip"));
      if (holder == TProcessLife::plRunning ||
          (holder == TProcessLife::plUnknown && row.AsDateTime("bitis") > now))
        throw TLeaseHeld(DescribeHolder(row));
    }
    values.push_back({"surum", row.Get("surum")});
    const int64_t taken = FConnection.Execute(
        "UPDATE tbQZNKilit SET sahip = :sahip, makine = :makine, islem_no = :islem_no, "
        "program = :program, baslangic = :baslangic, bitis = :bitis, surum = surum + 1 "
        "WHERE kilit = :kilit AND surum = :surum",
        values);
    if (taken == 1) {
      transaction.Commit();
      return;
    }
  }
  throw db::DatabaseError("Veri tabanının çalışma kilidi " + std::to_string(kTakeAttempts) +
                              " denemede alınamadı: başka çalışanlar da aynı anda alıyor",
                          db::TFailureScope::fsDatabase);
}

void TDatabaseLease::KeepRenewed() {
  std::unique_lock<std::mutex> lock(FMutex);
  while (!FWake.wait_for(lock, FSettings.RenewEvery(), [this] { return FStopping; })) {
    lock.unlock();
    bool held = true;
    try {
      held = Renew();
    } catch (const std::exception&) {
      // Tried again at the next turn: the lease outlives three renewals that fail, and stays
      // this holder's after that until another runner takes it.
    }
    lock.lock();
    if (!held) {
      FLost = true;
      return;
    }
  }
}

db::Connection& TDatabaseLease::RenewalConnection() {
  if (FOwned) return *FOwned;
  if (!FRenewal) {
    std::unique_ptr<db::Connection> connection = FMakeConnection();
    connection->Connect();
    FRenewal = std::move(connection);
  }
  return *FRenewal;
}

bool TDatabaseLease::Renew() {
  db::Connection& connection = RenewalConnection();
  const DateTime now = ServerNow(connection);
  return connection.Execute(kRenewSql, {{"bitis", now.AddMilliseconds(FSettings.Duration.count())},
                                          {"kilit", std::string(kLeaseKey)},
                                          {"sahip", FToken}}) == 1;
}

bool TDatabaseLease::Confirm(db::Connection& AWork) {
  if (FLost) return false;
  if (AWork.Execute(kConfirmSql, {{"kilit", std::string(kLeaseKey)}, {"sahip", FToken}}) == 1) return true;
  FLost = true;
  return false;
}

db::DatabaseError TDatabaseLease::LostError() const {
  return db::DatabaseError(
      "Veri tabanının çalışma kilidi başka bir çalışana geçti; bu veri tabanındaki iş burada durduruldu, "
      "yarım kalan iş yazılmadı",
      db::TFailureScope::fsDatabase);
}

void TDatabaseLease::GiveBack() noexcept {
  const db::Params params = {{"kilit", std::string(kLeaseKey)}, {"sahip", FToken}};
  try {
    FConnection.Execute(kGiveBackSql, params);
    return;
  } catch (const std::exception&) {
    // The working connection may have been lost with its work: a connection of the lease's own
    // still gives it back, so that this process, which goes on running, does not keep the
    // database from other runners on this machine until it ends.
  }
  if (FOwned) return;
  try {
    RenewalConnection().Execute(kGiveBackSql, params);
  } catch (const std::exception&) {
    // The lease runs out by itself.
  }
}

}  // namespace nvq
