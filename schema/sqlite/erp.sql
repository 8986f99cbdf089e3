-- A minimal ERP for the embedded database, the demo and the tests: the tables and columns
-- the triggers read, nothing more. The real ERP owns these tables; the system never writes them.
-- Dates are texts of exactly the form "YYYY-MM-DD HH:MM:SS.SSS", also at midnight: the form
-- bound date values take, so stored and bound dates compare exactly. Amounts and quantities are NUMERIC,
-- flags INTEGER 0/1.
-- Every statement may run again harmlessly.

CREATE TABLE IF NOT EXISTS tbMusteri (
  nMusteriID           INTEGER PRIMARY KEY AUTOINCREMENT,
  lKodu                INTEGER,
  sAdi                 TEXT,
  sSoyadi              TEXT,
  sGSM                 TEXT,
  dteDogumTarihi       TEXT,
  dteEvlilikTarihi     TEXT,
  bYazismaEvAdresinemi INTEGER
);

CREATE TABLE IF NOT EXISTS tbMusteriCocugu (
  nCocukID       INTEGER PRIMARY KEY AUTOINCREMENT,
  nMusteriID     INTEGER NOT NULL,
  sAdi           TEXT,
  sSoyadi        TEXT,
  dteDogumTarihi TEXT
);

CREATE TABLE IF NOT EXISTS tbMusteriKefil1 (
  nKefilID   INTEGER PRIMARY KEY AUTOINCREMENT,
  nMusteriID INTEGER NOT NULL,
  sAdi       TEXT,
  sSoyadi    TEXT
);

CREATE TABLE IF NOT EXISTS tbMusteriKefil2 (
  nKefilID   INTEGER PRIMARY KEY AUTOINCREMENT,
  nMusteriID INTEGER NOT NULL,
  sAdi       TEXT,
  sSoyadi    TEXT
);

-- One sale or return; nGirisCikis 3 = sale, 4 = return.
CREATE TABLE IF NOT EXISTS tbAlisVeris (
  nAlisverisID    INTEGER PRIMARY KEY AUTOINCREMENT,
  nMusteriID      INTEGER,
  sMagaza         TEXT,
  sKasiyerRumuzu  TEXT,
  nGirisCikis     INTEGER,
  dteFaturaTarihi TEXT,
  dteKayitTarihi  TEXT,
  lToplamMiktar   NUMERIC,
  lNetTutar       NUMERIC
);

CREATE TABLE IF NOT EXISTS tbAlisverisSiparis (
  nSiparisID    INTEGER PRIMARY KEY AUTOINCREMENT,
  nAlisverisID  INTEGER,
  bTeslimEdildi INTEGER,
  dteOnayTarihi TEXT,
  sAciklama     TEXT
);

CREATE TABLE IF NOT EXISTS tbDepoTipi (
  nDepoTipiID INTEGER PRIMARY KEY AUTOINCREMENT,
  sDepoTipi   TEXT NOT NULL,
  sAciklama   TEXT
);

CREATE TABLE IF NOT EXISTS tbDepo (
  nDepoID   INTEGER PRIMARY KEY AUTOINCREMENT,
  sDepo     TEXT NOT NULL,
  sAciklama TEXT,
  sDepoTipi TEXT
);

CREATE TABLE IF NOT EXISTS tbKasiyer (
  nKasiyerID     INTEGER PRIMARY KEY AUTOINCREMENT,
  sKasiyerRumuzu TEXT NOT NULL,
  sAdi           TEXT
);

CREATE TABLE IF NOT EXISTS tbTaksit (
  nTaksitID    INTEGER PRIMARY KEY AUTOINCREMENT,
  nAlisverisID INTEGER NOT NULL,
  dteTarihi    TEXT,
  lTutari      NUMERIC
);

CREATE TABLE IF NOT EXISTS tbOdeme (
  nOdemeID       INTEGER PRIMARY KEY AUTOINCREMENT,
  nTaksitID      INTEGER NOT NULL,
  dteOdemeTarihi TEXT,
  lOdemeTutar    NUMERIC
);

-- What the ERP's own indexes would serve: installments by due date, payments by installment,
-- children by parent.
CREATE INDEX IF NOT EXISTS ixTaksitTarihi ON tbTaksit (dteTarihi);
CREATE INDEX IF NOT EXISTS ixOdemeTaksit ON tbOdeme (nTaksitID);
CREATE INDEX IF NOT EXISTS ixMusteriCocuguMusteri ON tbMusteriCocugu (nMusteriID);
