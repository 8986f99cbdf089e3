// Tables in portable column types (both engines read them), columns added with ALTER TABLE
// where a table lacks them.
#include "dispatcher/content_tables.h"

namespace nvq {
namespace {

// False when the database lacks ATable itself (its schema script makes it with the column).
bool AddColumnIfMissing(db::Connection& AConnection, const std::string& ATable,
                        const std::string& AColumn, const std::string& AType) {
  if (!db::TableExists(AConnection, ATable)) return false;
  if (AConnection.Query("SELECT * FROM " + ATable + " WHERE 1 = 0").HasColumn(AColumn)) return true;
  AConnection.Execute("ALTER TABLE " + ATable + " ADD " + AColumn + " " + AType + " NULL");
  return true;
}

}  // namespace

bool EnsureContentTables(db::Connection& AConnection) {
  const db::Dialect& dialect = AConnection.SqlDialect();
  // Numbers in the register's own form (ConsentNumber); a record is one consent (onay 1) or
  // refusal (onay 0) of a channel at a moment, the same one recorded twice counting once.
  // Texts are nvarchar like the parameters that look them up, so the key serves the lookup.
  AConnection.Execute(dialect.CreateTableIfMissing(
      "tbQZNIzin",
      "gsm nvarchar(32) NOT NULL, kanal nvarchar(10) NOT NULL, onay int NOT NULL, "
      "kaynak nvarchar(200) NULL, tarih datetime2(3) NOT NULL, "
      "PRIMARY KEY (gsm, kanal, tarih, onay)"));
  AConnection.Execute(dialect.CreateTableIfMissing(
      "tbQZNAyarlar", "ayar nvarchar(50) NOT NULL PRIMARY KEY, deger nvarchar(500) NULL"));
  AConnection.Execute(dialect.CreateTableIfMissing(
      "tbQZNIzinsizMesaj",
      "mesaj_grubu int NOT NULL, gsm nvarchar(4000) NOT NULL, kayit_tarihi datetime2(3) NOT NULL"));
  AConnection.Execute(dialect.CreateTableIfMissing(
      "tbQZNPerakendeGonderilen",
      "yetkili_kullanici_id int NOT NULL, dilim datetime2(3) NOT NULL, "
      "PRIMARY KEY (yetkili_kullanici_id, dilim)"));
  bool complete = AddColumnIfMissing(AConnection, "tbQZNSMSAyarlari", "turkce_kaydirma", "int");
  complete = AddColumnIfMissing(AConnection, "tbQZNSorguListesi", "ticari", "int") && complete;
  return AddColumnIfMissing(AConnection, "tbQZNAlisVeris", "geri_bakis_dakika", "int") && complete;
}

}  // namespace nvq
