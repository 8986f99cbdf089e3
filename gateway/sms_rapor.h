// TSMSRapor: asks the gateway for the delivery reports of the messages it accepted (queue
// rows in state 1) and writes each reported row's final state 3 and the Turkish text of its
// status code. Rows the answer does not mention stay in state 1 for the next run.
#pragma once

#include "db/connection.h"
#include "gateway/gateway_settings.h"
#include "gateway/sms_ayarlari.h"

namespace nvq {

class TSMSRapor {
 public:
  // Keeps the connection (open, not owned) and copies of the account and gateway settings.
  TSMSRapor(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
            const TGatewaySettings& AGateway);

  db::Connection& Connection() const { return FConnection; }
  const TSMSAyarlari& SMSAyarlari() const { return FSMSAyarlari; }

  // Asks about every row in state 1 in one request. True when there was nothing to ask
  // about (the gateway is then not contacted) or the gateway answered with a positive RTCD;
  // false when the login was refused or the RTCD was not positive (no row changed). Every
  // reported row of the batch is saved at once, whatever its status code. Throws as
  // TSMSGonder::SMSGonder does.
  bool RaporGetir();

 private:
  db::Connection& FConnection;
  TSMSAyarlari FSMSAyarlari;
  TGatewaySettings FGateway;
};

}  // namespace nvq
