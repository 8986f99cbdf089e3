// TSMSGonder: hands the waiting messages of one business database's queue (tbQZNListe) to
// the gateway in slices and records the gateway's answer in each row (state 0 to 1 when it
// gave a message id of 0 or more, to 2 for a negative one).
//
// Each message goes out at most once, whoever else works on the queue. A slice is claimed
// before it is sent: its rows go from state 0 into the in-doubt state (2 with
// kBelirsizGonderim) in one durable transaction (on disk before the request leaves, whatever
// befalls the machine), each row only while it is still in state 0, so a row another runner
// claimed first is not in the slice; a run that cannot write the claim sends nothing. The
// answer is saved in one transaction right after it (the next slice is claimed in the same
// one); a request that provably never left, or that the gateway refused as a whole, puts the
// slice back into state 0. Every change after the claim touches a row only while it is still
// in doubt. So a lost, late, unreadable or unsaveable answer, or a kill at any moment, leaves
// at most the slice in flight in doubt, and it is never sent again by the program itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement_cache.h"
#include "gateway/api_service.h"
#include "gateway/sms_ayarlari.h"
#include "queue/sms_const.h"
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
  // Keeps the connection (open, not owned), a copy of the account, the gateway client (not
  // owned: the run's, whose connection serves every call) and the slice size: at most
  // APaketBoyutu recipients a request. AClock gives the sending times.
  TSMSGonder(db::Connection& AConnection, const TSMSAyarlari& ASMSAyarlari,
             ApiServiceSoap& AGateway, int APaketBoyutu, const Clock& AClock);

  db::Connection& Connection() const { return FConnection; }
  const TSMSAyarlari& SMSAyarlari() const { return FSMSAyarlari; }
  void SetSMSAyarlari(const TSMSAyarlari& AValue) { FSMSAyarlari = AValue; }

  // Sends the rows in state 0 that are due, oldest kayit_tarihi first, in one-to-one requests
  // of at most APaketBoyutu recipients, one slice claimed at a time (rows queued after the
  // call began wait for the next run; the walk goes on from the last row claimed, so a slice
  // costs the same however long the queue). A row is due once its gonderme_baslangic has come
  // (local clock; a row without one at once), send-now or not; a row with hemen_gonder 0 whose
  // gonderme_bitis has passed goes to state 2 with kPencereKapandi instead (send-now rows
  // never expire). A row whose text or number is not valid UTF-8 goes
  // to state 2 with kGecersizKarakter; the others still go out.
  // True when every slice was accepted (or there was nothing to send: the gateway is then not
  // contacted); false when the login was refused or an answer's RTCD was not positive (that
  // slice is waiting again; later slices are not tried). Throws, ending the sending: a
  // TGatewayError for a failed call (the slice waits again when the request never left or
  // was refused, else it stays in doubt and the text counts it), a TGatewayError when an
  // accepted answer left rows of the slice unanswered (in doubt) or named rows by an EID that
  // is no number, a db::DatabaseError for a database failure (a slice whose answer could not
  // be saved stays in doubt).
  bool SMSGonder();
  // True when SMSGonder, called at the local moment ANow, would claim a row or close one
  // whose window has passed. Errors escape.
  static bool AnythingToDo(db::Connection& AConnection, const DateTime& ANow);
  // The claim of the sender's next slice: up to ARows waiting rows whose sending time has come,
  // of ids up to :son, in record order (kayit_tarihi, id); AResuming: past the last row claimed
  // (:kayit_tarihi, :sonraki).
  static db::TClaimSql WaitingRowsClaim(bool AResuming, int ARows);

  // Inserts the items as queue rows (state 0, sending time now, all in one transaction) and
  // sends them at once in slices as SMSGonder does, one text per recipient, or (AOneToMany)
  // one text for all: then every item must carry the same text, else std::runtime_error
  // before anything is written. Each slice's rows are claimed one by one before it is sent;
  // one another runner took first is left to it. The last item with HemenGonder false gives
  // every request's planned date. An item whose text or number is not valid UTF-8 is inserted
  // in state 2.
  // Result and errors as SMSGonder; the counters count the answered rows (Basarisiz: negative
  // message id) of the accepted slices.
  bool SMSItemListesiGonder(const std::vector<TSMSItem>& ASMSItemList, bool AOneToMany,
                            int& Toplam, int& Basarili, int& Basarisiz);

  // What the last call has to tell the run log, in Turkish: rows whose window closed, rows
  // with unusable characters, a refused login or request. Errors are thrown, not noted here.
  const std::vector<std::string>& Notes() const { return FNotes; }

 private:
  struct TRow {
    int64_t Id = 0;
    std::string Gsm;
    std::string Mesaj;
  };
  // Rows claimed together to be sent, and when: the sending time they carry.
  struct TSlice {
    std::vector<TRow> Rows;
    DateTime ClaimedAt;
    size_t Claimed = 0;              // rows the claim took, those set aside included
    std::vector<int64_t> SetAside;   // ids of rows set aside at the claim (not valid UTF-8)
  };
  struct TTally {
    int Toplam = 0;
    int Basarili = 0;
    int Basarisiz = 0;
  };
  // Where the walk of SMSGonder stands: the last id of the batch and the time the call began,
  // and after the first slice the kayit_tarihi and id of the last row claimed.
  struct TWalk {
    int64_t Son = 0;
    DateTime Simdi;
    std::optional<db::Value> KayitTarihi;
    int64_t Id = 0;
  };
  enum class TSliceResult { srAccepted, srRefused };

  // Claims the next slice of the walk (inside the caller's transaction): its rows in record
  // order. A row whose number or text is not valid UTF-8 goes to state 2 with
  // kGecersizKarakter in the same transaction instead. Moves the walk on.
  TSlice ClaimSlice(TWalk& AWalk);
  // Claims one row (inside the caller's transaction) if it is still waiting; whether it was.
  bool ClaimRow(int64_t AId, const DateTime& AClaimedAt);
  // Claims the rows one by one (one transaction); a row no longer waiting is left out.
  TSlice ClaimRows(const std::vector<TRow>& ARows);
  // Sends one claimed slice. AClaimNext, when given, runs in the transaction that saves an
  // answer that accepted every row, so the next slice is claimed with it.
  TSliceResult SendSlice(const TSlice& ASlice, const std::optional<std::string>& AOneText,
                         const DateTime& APlannedDate, TTally& ATally,
                         const std::function<void()>& AClaimNext);
  // One claimed row's state, explanation, message id and sending time, as Settle takes them.
  static db::Params RowState(int64_t AId, TMesajDurumu ADurum, db::Value AAciklama,
                             db::Value ARaporId, db::Value AGondermeTarihi);
  // Writes the states of claimed rows (inside the caller's transaction), each only while the
  // row is still in doubt; returns how many changed.
  int64_t Settle(const std::vector<db::Params>& ARows);
  // Settles the rows with one state and explanation (no message id) in one transaction.
  void SettleAll(const std::vector<TRow>& ARows, TMesajDurumu ADurum, const char* AAciklama);

  db::Connection& FConnection;
  TSMSAyarlari FSMSAyarlari;
  ApiServiceSoap& FGateway;
  const int FPaketBoyutu;
  const Clock& FClock;
  // The statements of every slice, bound once for the whole call.
  db::TStatementCache FStatements;
  std::vector<std::string> FNotes;
};

}  // namespace nvq
