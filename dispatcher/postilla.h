// TPostilla, the delivery run: for every active business database it loads the gateway
// account (tbQZNSMSAyarlari), sends the waiting rows of the queue, then collects delivery
// reports. What went wrong on a database (rows left in doubt, a refused login, a database
// given up after one wait) becomes a line of the run log, named after the database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "dispatcher/run_environment.h"
#include "gateway/api_service.h"
#include "gateway/gateway_settings.h"
#include "gateway/sms_ayarlari.h"

namespace nvq {

// Copies the first row of "SELECT * FROM tbQZNSMSAyarlari" into ASMSAyarlari; with no row
// the texts become empty and SMSTipi 0. A missing column is an error even without rows.
void LoadSMSAyarlari(TSMSAyarlari& ASMSAyarlari, db::Connection& AConnection);

// The delivery of one business database on AConnection (connected): loads its gateway account,
// sends its waiting rows through AGateway, then collects its delivery reports. What went wrong
// becomes lines of ALog, "<AName>: <what happened>"; only errors of loading the account escape.
void DeliverOn(db::Connection& AConnection, const std::string& AName,
               const TGatewaySettings& AGatewaySettings, const Clock& ALocalClock,
               ApiServiceSoap& AGateway, std::vector<std::string>& ALog);
// True when AConnection's queue holds a row to send or to close at the local moment ANow, or
// one to ask a report for: without one, DeliverOn would neither write nor call the gateway.
// Errors escape.
bool DeliveryDue(db::Connection& AConnection, const DateTime& ANow);

class TPostilla {
 public:
  explicit TPostilla(const TRunEnvironment& AEnvironment);
  ~TPostilla();

  // Sends and collects reports for every active business database, all through one gateway
  // client made for the run (one kept connection). Errors of listing the databases escape; every other failure is caught at its level and told in Log(). A
  // failure of a whole database (locked past the busy wait, read-only, full) ends that
  // database's work for this run; the other databases are still served.
  void Execute();
  // The run log's lines of the last Execute, "<database>: <what happened>", in Turkish.
  const std::vector<std::string>& Log() const { return FLog; }

 private:
  bool OpenProgramConnection();
  void ServeDatabase(db::Connection& AConnection, const std::string& AName, ApiServiceSoap& AGateway);

  const TRunEnvironment FEnvironment;
  std::unique_ptr<db::Connection> FProgramConnection;
  TGatewaySettings FGateway;
  std::vector<std::string> FLog;
};

}  // namespace nvq
