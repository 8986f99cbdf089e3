// TSMSGonder: hands the waiting messages of one business database's queue (tbQZNListe) to
// the gateway in one request and records the gateway's answer in each row (state 0 to 1 when
// it gave a message id of 0 or more, to 2 for a negative one). Rows the answer does not
// mention stay waiting for the next run; nothing is marked before the gateway has answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "queue/sms_const.h"
#include "gateway/gateway_settings.h"
#include "gateway/sms_ayarlari.h"
#include "platform/clock.h"
#include "platform/date_time.h"

namespace nvq {

// One message handed over in memory to SMSItemListesiGonder.
struct TSMSItem {
  int32_t Id = 0;  // not used
  TMesajGrubu MesajGrubu = TMesajGrubu::mgNone;
  std::string GSM;
  std::string Mesaj;
  TMesajDurumu Durum = TMesajDurumu::mdBeklemede;  // not used
  std::string RaporId;                              // not used
  bool HemenGonder = true;
  DateTime GondermeBaslangic;  // used when HemenGonder is false
  DateTime KayitTarihi;
};

class TSMSGonder {
 public:
  // Keeps the connection (open, not owned) and copies of the account and gateway settings;
  // AClock gives the sending time of rows inserted by SMSItemListesiGonder.
  TSMSGonder(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
             const TGatewaySettings& AGateway, const Clock& AClock);

  db::Connection& Connection() const { return FConnection; }
  const TSMSAyarlari& SMSAyarlari() const { return FSMSAyarlari; }
  void SetSMSAyarlari(const TSMSAyarlari& AValue) { FSMSAyarlari = AValue; }

  // Sends every row in state 0, oldest kayit_tarihi first, in one one-to-one request
  // (no planned date, whatever the row's window). True when there was nothing to send (the
  // gateway is then not contacted) or the gateway accepted the request; false when the login
  // was refused or the answer's RTCD was not positive (no row changed). Each answered row is
  // saved at once. Throws TGatewayError for a failed call, nvq::db::DatabaseError for a
  // database failure, and TGatewayError after saving every other row when answer items carry
  // an EID that is not a number.
  bool SMSGonder();

  // Inserts the items as queue rows (state 0, sending time now) and sends them at once,
  // one text per recipient, or (AOneToMany) one text for all: then every item must carry the
  // same text, else std::runtime_error before anything is written. The last item with
  // HemenGonder false gives the request's planned date. Result and errors as SMSGonder; the
  // counters count the answered rows (Basarisiz: negative message id), 0 unless accepted.
  bool SMSItemListesiGonder(const std::vector<TSMSItem>& ASMSItemList, bool AOneToMany,
                            int& Toplam, int& Basarili, int& Basarisiz);

 private:
  db::Connection& FConnection;
  TSMSAyarlari FSMSAyarlari;
  TGatewaySettings FGateway;
  const Clock& FClock;
};

}  // namespace nvq
