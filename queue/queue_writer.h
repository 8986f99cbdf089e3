// TQueueWriter: adds rows to the message queue tbQZNListe of one business database, each
// insert committed on its own, through one prepared statement reused for every row.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"
#include "queue/sms_const.h"
#include "platform/clock.h"

namespace nvq {

class TQueueWriter {
 public:
  // AClock gives kayit_tarihi: the local clock, not the database server's.
  TQueueWriter(db::Connection& AConnection, const Clock& AClock);

  // Inserts one row in state 0 with the values as given (no cleaning, no checks) and returns
  // its id. Throws db::DatabaseError; a failed insert leaves no row.
  int64_t Add(TMesajGrubu AMesajGrubu, const std::string& AGsm, const std::string& AMesaj,
              bool AHemenGonder, const DateTime& AGondermeBaslangic,
              const DateTime& AGondermeBitis, int ASmsSayisi);

  const db::Connection& Connection() const { return FConnection; }

 private:
  db::Connection& FConnection;
  const Clock& FClock;
  std::unique_ptr<db::InsertStatement> FInsert;
};

}  // namespace nvq
