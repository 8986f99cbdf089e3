// The run's single walk over its business databases, shared out among its workers.
#include "dispatcher/run_walk.h"

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "dispatcher/business_databases.h"
#include "dispatcher/database_lease.h"
#include "dispatcher/leased_connection.h"
#include "dispatcher/postilla.h"
#include "dispatcher/program_schema.h"
#include "dispatcher/settings_file.h"
#include "dispatcher/sms_check.h"
#include "dispatcher/worker_settings.h"
#include "gateway/api_service.h"
#include "gateway/gateway_settings.h"
#include "gateway/http_transport.h"
#include "platform/process_identity.h"

namespace nvq {
namespace {

struct TListedDatabase {
  db::ConnectionSettings Settings;
  std::string Name;
  std::string Key;
  // The name of the first row that reaches the same database, when this row is a second one.
  std::optional<std::string> FirstName;
};

// What serving one database left to tell; put together in the order of the list at the end.
struct TDatabaseOutcome {
  TSMSCheck::TDatabaseCheck Check;
  std::vector<std::string> Delivery;
  // The line that says why the database was left alone; empty when it was served.
  std::string LeftAlone;
};

// What every worker of the run reads, never writes.
struct TWalkShared {
  const TRunEnvironment& Environment;
  // Absent when Settings.xml could not be read for the gateway: the run delivers nothing then.
  std::optional<TGatewaySettings> Gateway;
};

// One worker: connections and a gateway client of its own, one database at a time.
class TWorker {
 public:
  explicit TWorker(const TWalkShared& AShared) : FShared(AShared) {}

  void Serve(const TListedDatabase& ADatabase, TDatabaseOutcome& AOutcome) {
    try {
      ServeWhole(ADatabase, AOutcome);
    } catch (const std::exception& e) {
      AOutcome.Delivery.push_back(ADatabase.Name + ": " + e.what());
    } catch (...) {
      AOutcome.Delivery.push_back(ADatabase.Name + ": beklenmeyen hata");
    }
  }

 private:
  void ServeWhole(const TListedDatabase& ADatabase, TDatabaseOutcome& AOutcome) {
    const TRunEnvironment& environment = FShared.Environment;
    db::ConnectionSettings settings = ADatabase.Settings;
    // Only the sender's claims must be on disk before anything leaves (they are durable
    // transactions of their own); the rest may be undone by a failure of the machine, whole
    // and in order, and is then done again by the next run.
    settings.syncEveryCommit = false;
    const std::unique_ptr<db::Connection> business =
        environment.MakeConnection(settings, environment.EmbeddedServerClock);
    try {
      business->Connect();
    } catch (const db::DatabaseError& failure) {
      AOutcome.Check.Failure = failure.what();
      return;
    }
    if (NothingDue(*business)) return;
    const std::unique_ptr<TDatabaseLease> lease = PrepareAndLease(
        *business, ADatabase.Name,
        [&] {
          return std::make_unique<TDatabaseLease>(
              *business,
              [&environment, settings] {
                return environment.MakeConnection(settings, environment.EmbeddedServerClock);
              },
              environment.Coordination->Lease(), kRunProgram);
        },
        AOutcome.LeftAlone);
    if (!lease) return;
    TLeasedConnection leased(*business, *lease);
    AOutcome.Check = TSMSCheck(environment).CheckOne(leased);
    if (!FShared.Gateway) return;
    if (!FGateway) FGateway = BindApiService(EndpointUrl(*FShared.Gateway), *FShared.Gateway);
    try {
      if (!leased.Connected()) leased.Connect();
    } catch (const db::DatabaseError&) {
      return;  // the trigger pass has told why the database went out of reach
    }
    DeliverOn(leased, ADatabase.Name, *FShared.Gateway, environment.LocalClock, *FGateway,
              AOutcome.Delivery);
  }

  // True only when the database surely has nothing to do in this run: its program tables are
  // up to date, no trigger is due and, where the run delivers, nothing waits to be sent or
  // reported. It is then left after this one look, which writes nothing: no lease, no pass, no
  // delivery. A look that fails says nothing; the database is worked on in full, which tells why.
  bool NothingDue(db::Connection& AConnection) {
    try {
      const db::TReads reads(AConnection);
      return ProgramSchemaUpToDate(AConnection) &&
             !TSMSCheck(FShared.Environment).AnythingDue(AConnection) &&
             !(FShared.Gateway &&
               DeliveryDue(AConnection, FShared.Environment.LocalClock.Now()));
    } catch (const std::exception&) {
      return false;
    }
  }

  const TWalkShared& FShared;
  // Made at the worker's first delivery and kept for the run: one kept connection per worker.
  std::unique_ptr<ApiServiceSoap> FGateway;
};

std::vector<TListedDatabase> ListDatabases(db::Connection& AProgramConnection,
                                           const TRunEnvironment& AEnvironment) {
  db::ResultSet list = AProgramConnection.Query("SELECT * FROM tbQZNVeriTabani WHERE aktif <> 0");
  const size_t rowCount = list.RowCount();
  std::vector<TListedDatabase> databases;
  std::map<std::string, std::string> firstNames;
  for (size_t i = 0; i < rowCount; ++i, list.Next()) {
    TListedDatabase database;
    database.Settings = BusinessConnectionSettings(list, AEnvironment);
    database.Name = ListedName(database.Settings, i);
    database.Key = db::DatabaseIdentity(database.Settings);
    const auto [first, added] = firstNames.emplace(database.Key, database.Name);
    if (!added) database.FirstName = first->second;
    databases.push_back(std::move(database));
  }
  return databases;
}

// Where this process's workers start in the list: installations (and runs) that start together
// then mostly meet databases the others have not reached, instead of queueing on the same leases.
size_t StartOf(size_t ACount) {
  const TProcessIdentity self = CurrentProcess();
  return std::hash<std::string>{}(self.HostName + "\n" + std::to_string(self.ProcessId)) % ACount;
}

// The error record of a pass over the databases one after another: a recorded error replaces
// the record, an error that ends a database's pass is put before it.
std::string ChainTriggerResult(const std::vector<TListedDatabase>& ADatabases,
                               const std::vector<TDatabaseOutcome>& AOutcomes) {
  std::string record;
  for (size_t i = 0; i < ADatabases.size(); ++i) {
    const TSMSCheck::TDatabaseCheck& check = AOutcomes[i].Check;
    const std::string prefix = ADatabases[i].Name + ": ";
    if (check.LastError) record = prefix + *check.LastError;
    if (!check.Failure.empty()) record = prefix + check.Failure + ":" + record;
  }
  return record;
}

}  // namespace

TRunWalkLog WalkRun(const TRunEnvironment& AEnvironment) {
  TRunWalkLog log;
  std::unique_ptr<db::Connection> programConnection;
  TWalkShared shared{AEnvironment, std::nullopt};
  try {
    const IXMLAyarlarType settings = ReadSettingsFile(AEnvironment.SettingsPath);
    programConnection = ConnectProgramDatabase(settings, AEnvironment);
    shared.Gateway = ReadGatewaySettings(settings.Gateway());
  } catch (const std::exception& e) {
    log.TriggerResult = std::string("Veri tabanı bağlantısı yapılamadı: ") + e.what();
    return log;
  }
  const std::vector<TListedDatabase> databases = ListDatabases(*programConnection, AEnvironment);
  programConnection.reset();
  std::vector<TDatabaseOutcome> outcomes(databases.size());
  if (!databases.empty()) {
    try {
      PrepareCurlTransports();
    } catch (const std::exception&) {
      // Each worker's first gateway client fails the same way and says so for its database.
    }
    const size_t start = StartOf(databases.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      TWorker worker(shared);
      for (size_t taken = next++; taken < databases.size(); taken = next++) {
        const size_t i = (start + taken) % databases.size();
        if (!databases[i].FirstName) worker.Serve(databases[i], outcomes[i]);
      }
    };
    std::vector<std::thread> workers;
    const int count = WorkersFor(AEnvironment.Workers, databases.size());
    for (int i = 1; i < count; ++i) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no thread to be had: the workers there are serve the rest
      }
    }
    work();
    for (std::thread& worker : workers) worker.join();
  }
  log.TriggerResult = ChainTriggerResult(databases, outcomes);
  for (size_t i = 0; i < databases.size(); ++i)
    for (const std::string& note : outcomes[i].Check.Notes)
      log.Lines.push_back(databases[i].Name + ": " + note);
  for (const TDatabaseOutcome& outcome : outcomes)
    log.Lines.insert(log.Lines.end(), outcome.Delivery.begin(), outcome.Delivery.end());
  TRunCoordination& coordination = *AEnvironment.Coordination;
  for (size_t i = 0; i < databases.size(); ++i) {
    const TListedDatabase& database = databases[i];
    if (database.FirstName)
      coordination.TellOnce("ikinci\n" + database.Key + "\n" + database.Name,
                            ListedTwiceLine(database.Name, *database.FirstName));
    else if (!outcomes[i].LeftAlone.empty())
      coordination.LeaveAlone(database.Key, outcomes[i].LeftAlone);
  }
  return log;
}

}  // namespace nvq
