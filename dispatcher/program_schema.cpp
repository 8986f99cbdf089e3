// The steps of the program's tables and the revision mark that spares them.
#include "dispatcher/program_schema.h"

#include <functional>

#include "dispatcher/content_tables.h"

namespace nvq {
namespace {

// The mark that says which revision of the program's tables the database has: the date of
// that revision. A later revision raises it and adds its steps.
constexpr const char* kRevisionMark = "program_tablolari";
const DateTime kRevision = DateTime::FromParts(2026, 12, 18);

constexpr const char* kMarkColumns = "isaret varchar(50) NOT NULL PRIMARY KEY, deger datetime2(3) NULL";
// One row per lease; "veritabani" is the lease of the whole database.
constexpr const char* kLeaseColumns =
    "kilit varchar(50) NOT NULL PRIMARY KEY, sahip varchar(200) NULL, makine nvarchar(255) NULL, "
    "islem_no bigint NULL, program nvarchar(50) NULL, baslangic datetime2(3) NULL, "
    "bitis datetime2(3) NULL, surum bigint NOT NULL";

struct THandledTable {
  const char* Table;
  const char* Key;
  const char* Index;
};
constexpr THandledTable kHandledTables[] = {
    {"tbQZNAlisverisGonderilen", "AlisVerisId", "UX_tbQZNAlisverisGonderilen"},
    {"tbQZNOnOdemeliSiparisGonderilen", "SiparisId", "UX_tbQZNOnOdemeliSiparisGonderilen"},
};

// The queue's indexes of the sender's and the report collector's walks. SQLite keeps one
// partial index per state the walks read, as system.sql makes them, and drops the indexes over
// every row of earlier versions, in one transaction. SQL Server keeps its index over every row:
// a filtered index there makes every session that writes the table need particular SET
// options, which the ERP's own tools may not have.
constexpr const char* kSqliteQueueIndexes[] = {
    "DROP INDEX IF EXISTS ixQZNListeDurum",
    "DROP INDEX IF EXISTS IX_tbQZNListe_durum_id",
    "CREATE INDEX IF NOT EXISTS IX_tbQZNListe_bekleyen ON tbQZNListe (kayit_tarihi) WHERE durum = 0",
    "CREATE INDEX IF NOT EXISTS IX_tbQZNListe_gonderilen ON tbQZNListe (id) WHERE durum = 1",
    "CREATE INDEX IF NOT EXISTS IX_tbQZNListe_hata ON tbQZNListe (id) WHERE durum = 2",
};

void EnsureQueueIndexes(db::Connection& AConnection) {
  const db::Dialect& dialect = AConnection.SqlDialect();
  if (dialect.SchemaFamily() != "sqlite") {
    AConnection.Execute(dialect.CreateIndexIfMissing("IX_tbQZNListe_durum_id", "tbQZNListe", "durum, id",
                                                     db::Dialect::TIndexKind::ikPlain));
    return;
  }
  db::Transaction transaction(AConnection);
  for (const char* statement : kSqliteQueueIndexes) AConnection.Execute(statement);
  transaction.Commit();
}

// Runs AStep; its failure is told as AWhat, with the way out.
void Step(const std::string& AWhat, const std::function<void()>& AStep) {
  try {
    AStep();
  } catch (const db::DatabaseError& error) {
    throw db::DatabaseError(AWhat + " (şema betiği system.sql bu veri tabanında yetkili bir "
                                    "kullanıcıyla çalıştırılmalı ya da 'postilla-admin init'): " +
                                error.what(),
                            error);
  }
}

// Reduces the records of one key to the oldest and makes the key unique, together.
void MakeUnique(db::Connection& AConnection, const THandledTable& AHandled) {
  const std::string table = AHandled.Table, key = AHandled.Key;
  db::Transaction transaction(AConnection);
  AConnection.Execute("DELETE FROM " + table + " WHERE EXISTS (SELECT 1 FROM " + table +
                      " d WHERE d." + key + " = " + table + "." + key + " AND d.id < " + table + ".id)");
  AConnection.Execute(AConnection.SqlDialect().CreateIndexIfMissing(
      AHandled.Index, table, key, db::Dialect::TIndexKind::ikUnique));
  transaction.Commit();
}

// Delete then insert, the way every mark is set; a runner that wrote it at the same moment
// wrote the same revision.
void WriteRevision(db::Connection& AConnection) {
  db::Transaction transaction(AConnection);
  AConnection.Execute("DELETE FROM tbQZNIsaretler WHERE isaret = :isaret",
                      {{"isaret", std::string(kRevisionMark)}});
  try {
    AConnection.Execute("INSERT INTO tbQZNIsaretler (isaret, deger) VALUES (:isaret, :deger)",
                        {{"isaret", std::string(kRevisionMark)}, {"deger", kRevision}});
  } catch (const db::DatabaseError& error) {
    if (!error.IsUniqueKeyViolation()) throw;
    return;
  }
  transaction.Commit();
}

void BringUpToDate(db::Connection& AConnection) {
  const db::Dialect& dialect = AConnection.SqlDialect();
  Step("tbQZNIsaretler tablosu oluşturulamadı", [&] {
    AConnection.Execute(dialect.CreateTableIfMissing("tbQZNIsaretler", kMarkColumns));
  });
  Step("tbQZNKilit tablosu oluşturulamadı", [&] {
    AConnection.Execute(dialect.CreateTableIfMissing("tbQZNKilit", kLeaseColumns));
  });
  bool complete = true;
  Step("Programın tabloları oluşturulamadı", [&] { complete = EnsureContentTables(AConnection); });
  if (db::TableExists(AConnection, "tbQZNListe"))
    Step("tbQZNListe tablosunun durum dizinleri oluşturulamadı",
         [&] { EnsureQueueIndexes(AConnection); });
  else
    complete = false;
  for (const THandledTable& handled : kHandledTables) {
    if (!db::TableExists(AConnection, handled.Table)) {
      complete = false;
      continue;
    }
    Step(std::string(handled.Table) + " tablosuna tekil " + handled.Key + " dizini eklenemedi",
         [&] { MakeUnique(AConnection, handled); });
  }
  if (complete)
    Step("Program tablolarının sürümü yazılamadı", [&] { WriteRevision(AConnection); });
}

}  // namespace

bool ProgramSchemaUpToDate(db::Connection& AConnection) {
  try {
    const db::ResultSet mark = AConnection.Query(
        "SELECT deger FROM tbQZNIsaretler WHERE isaret = :isaret", {{"isaret", std::string(kRevisionMark)}});
    return !mark.Eof() && !mark.IsNull("deger") && mark.AsDateTime("deger") >= kRevision;
  } catch (const db::DatabaseError& error) {
    if (error.EndsDatabaseWork()) throw;
    return false;  // no table of marks yet
  }
}

void EnsureProgramSchema(db::Connection& AConnection) {
  if (ProgramSchemaUpToDate(AConnection)) return;
  try {
    BringUpToDate(AConnection);
  } catch (const db::DatabaseError& error) {
    if (error.EndsDatabaseWork()) throw;
    // Another runner may have made a table or an index between this one's look and its
    // making: a second look finds it there.
    BringUpToDate(AConnection);
  }
}

}  // namespace nvq
