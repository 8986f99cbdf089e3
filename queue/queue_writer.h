// The queue writer: one message as a row of the queue tbQZNListe, written as part of a unit of
// work so that it commits together with what the producer records about it (the handled
// purchase, the day's mark) or not at all.
#pragma once

#include <string>

#include "db/unit_of_work.h"
#include "platform/clock.h"
#include "queue/sms_const.h"

namespace nvq {

// Adds to AUnit the insert of one row in state 0 with the values as given (no cleaning, no
// checks); kayit_tarihi comes from AClock, the local clock, not the database server's.
void AddQueueRow(db::TUnitWrites& AUnit, const Clock& AClock, TMesajGrubu AMesajGrubu,
                 const std::string& AGsm, const std::string& AMesaj, bool AHemenGonder,
                 const DateTime& AGondermeBaslangic, const DateTime& AGondermeBitis,
                 int ASmsSayisi);

}  // namespace nvq
