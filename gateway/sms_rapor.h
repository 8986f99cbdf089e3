// TSMSRapor: asks the gateway for the delivery reports of the messages it accepted (queue
// rows in state 1) and writes each reported row's final state 3 and the Turkish text of its
// status code. Rows the answer does not mention stay in state 1 for the next run.
#pragma once

#include "db/connection.h"
#include "gateway/api_service.h"
#include "gateway/sms_ayarlari.h"

namespace nvq {

class TSMSRapor {
 public:
  // Keeps the connection (open, not owned), a copy of the account, the gateway client (not
  // owned: the run's) and the slice size: at most APaketBoyutu messages a request.
  TSMSRapor(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
            ApiServiceSoap& AGateway, int APaketBoyutu);

  db::Connection& Connection() const { return FConnection; }
  const TSMSAyarlari& SMSAyarlari() const { return FSMSAyarlari; }

  // Asks about every row in state 1, in id order, in requests of at most APaketBoyutu
  // messages, one slice read at a time, each from where the last ended (so a slice costs the
  // same however many rows wait for reports). True when there was nothing to ask about (the
  // gateway is then not contacted) or every answer had a positive RTCD; false when the login
  // was refused or an RTCD was not positive (that slice unchanged; later slices not asked).
  // The reported rows of a slice are saved in one transaction, whatever their status codes,
  // each only while it is still in state 1 (another runner may have saved it first); the next
  // slice is read in the same transaction. Throws
  // TGatewayError for a failed call, db::DatabaseError for a database failure, and
  // TGatewayError after every slice was saved when report lines named rows by an EID that is
  // no number.
  bool RaporGetir();
  // True when some row waits in state 1 for its report. Errors escape.
  static bool AnythingToDo(db::Connection& AConnection);
  // The query of one slice: up to ARows rows in state 1 of ids past :sonraki, in id order.
  static std::string SentRowsSlice(const db::Dialect& ADialect, int ARows);

 private:
  db::Connection& FConnection;
  TSMSAyarlari FSMSAyarlari;
  ApiServiceSoap& FGateway;
  const int FPaketBoyutu;
};

}  // namespace nvq
