// Creating the program's mark table.
#include "dispatcher/run_marks.h"

#include "dispatcher/content_tables.h"

namespace nvq {

// Creates the mark table first, then the content tables, and turns a DatabaseError from either
// into one that names the script to run.
void EnsureProgramTables(db::Connection& AConnection) {
  try {
    AConnection.Execute(AConnection.SqlDialect().CreateTableIfMissing(
        "tbQZNIsaretler", "isaret varchar(50) NOT NULL PRIMARY KEY, deger datetime2(3) NULL"));
    EnsureContentTables(AConnection);
  } catch (const db::DatabaseError& error) {
    // The original text and Scope() are carried over into the new error.
    throw db::DatabaseError(
        std::string("Programın tabloları oluşturulamadı (şema betiği system.sql bu veri "
                    "tabanında çalıştırılmalı): ") +
            error.what(),
        error.Scope());
  }
}

}  // namespace nvq
