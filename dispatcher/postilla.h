// TPostilla, the delivery run: for every active business database it loads the gateway
// account (tbQZNSMSAyarlari), sends the waiting rows of the queue, then collects delivery
// reports. It works silently: only an error that escapes it reaches the run log.
#pragma once

#include <memory>

#include "db/connection.h"
#include "dispatcher/run_environment.h"
#include "gateway/gateway_settings.h"
#include "gateway/sms_ayarlari.h"

namespace nvq {

// Copies the first row of "SELECT * FROM tbQZNSMSAyarlari" into ASMSAyarlari; with no row
// the texts become empty and SMSTipi 0. A missing column is an error even without rows.
void LoadSMSAyarlari(TSMSAyarlari& ASMSAyarlari, db::Connection& AConnection);

class TPostilla {
 public:
  explicit TPostilla(const TRunEnvironment& AEnvironment);
  ~TPostilla();

  // Sends and collects reports for every active business database. Errors of listing the
  // databases escape; every other failure is swallowed at its level.
  void Execute();

 private:
  bool OpenProgramConnection();
  void ServeDatabase(db::Connection& AConnection, TSMSAyarlari& ASMSAyarlari);

  const TRunEnvironment FEnvironment;
  std::unique_ptr<db::Connection> FProgramConnection;
  TGatewaySettings FGateway;
};

}  // namespace nvq
