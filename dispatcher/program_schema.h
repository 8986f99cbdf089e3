// The program's own tables in a business database, brought up to date by one idempotent step
// at the start of the work on it, and by postilla-admin init: the named marks (tbQZNIsaretler),
// the lease (tbQZNKilit), the tables and columns of content_tables.h, the queue's indexes of
// the sender's and collector's walks, and unique keys on the handled records, so that a purchase or
// an order can be recorded as handled once only. The step notes the revision it reached as the mark
// "program_tablolari": a database already up to date costs one query.
#pragma once

#include "db/connection.h"

namespace nvq {

// Brings the program's tables of AConnection's database up to date: creates tbQZNIsaretler,
// tbQZNKilit and the content tables where missing, gives tbQZNListe the indexes of the walks by
// state (on SQLite one partial index per state, replacing earlier indexes over every row; on
// SQL Server (durum, id)), and gives tbQZNAlisverisGonderilen (AlisVerisId) and
// tbQZNOnOdemeliSiparisGonderilen (SiparisId) a unique index, first reducing the records of one
// purchase or order to the oldest, in the same transaction. A handled-record table the database
// lacks is passed over (the trigger that needs it says so) and the step runs again next time.
// A runner that meets another doing the same at the same moment looks a second time. Throws
// DatabaseError naming what could not be made and the script an administrator runs instead
// (read-only database, a login that may not create tables or indexes).
void EnsureProgramSchema(db::Connection& AConnection);
// True when AConnection's database has the program's tables of this revision already (one
// read). Throws the DatabaseError of a failure of the whole database.
bool ProgramSchemaUpToDate(db::Connection& AConnection);

}  // namespace nvq
