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

  // Asks about every row in state 1, in id order, in requests of at most PaketBoyutu messages,
  // one slice selected at a time. True when there was nothing to ask about (the gateway is
  // then not contacted) or every answer had a positive RTCD; false when the login was refused
  // or an RTCD was not positive (that slice unchanged; later slices not asked). The reported
  // rows of a slice are saved in one transaction, whatever their status codes. Throws
  // TGatewayError for a failed call, db::DatabaseError for a database failure, and
  // TGatewayError after every slice was saved when report lines named rows by an EID that is
  // no number.
  bool RaporGetir();

 private:
  db::Connection& FConnection;
  TSMSAyarlari FSMSAyarlari;
  TGatewaySettings FGateway;
};

}  // namespace nvq
