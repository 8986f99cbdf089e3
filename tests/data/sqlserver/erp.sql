-- The ERP tables the triggers read, as a SQL Server ERP holds them (datetime dates, money
-- amounts), for the suites that run against the scratch database of NVQ_TEST_MSSQL. The
-- suites drop them when done.

CREATE TABLE dbo.tbMusteri (
  nMusteriID           int NOT NULL PRIMARY KEY,
  lKodu                int NULL,
  sAdi                 nvarchar(50) NULL,
  sSoyadi              nvarchar(50) NULL,
  sGSM                 nvarchar(50) NULL,
  dteDogumTarihi       datetime NULL,
  dteEvlilikTarihi     datetime NULL,
  bYazismaEvAdresinemi bit NULL
);
GO
CREATE TABLE dbo.tbMusteriCocugu (
  nCocukID       int NOT NULL PRIMARY KEY,
  nMusteriID     int NOT NULL,
  sAdi           nvarchar(50) NULL,
  sSoyadi        nvarchar(50) NULL,
  dteDogumTarihi datetime NULL
);
GO
CREATE TABLE dbo.tbAlisVeris (
  nAlisverisID    int NOT NULL PRIMARY KEY,
  nMusteriID      int NULL,
  sMagaza         nvarchar(20) NULL,
  sKasiyerRumuzu  nvarchar(20) NULL,
  nGirisCikis     int NULL,
  dteFaturaTarihi datetime NULL,
  dteKayitTarihi  datetime NULL,
  lToplamMiktar   money NULL,
  lNetTutar       money NULL
);
GO
CREATE INDEX IX_tbAlisVeris_dteKayitTarihi ON dbo.tbAlisVeris (dteKayitTarihi);
GO
CREATE TABLE dbo.tbAlisverisSiparis (
  nSiparisID    int NOT NULL PRIMARY KEY,
  nAlisverisID  int NULL,
  bTeslimEdildi bit NULL,
  dteOnayTarihi datetime NULL,
  sAciklama     nvarchar(200) NULL
);
GO
CREATE TABLE dbo.tbDepoTipi (
  nDepoTipiID int NOT NULL PRIMARY KEY,
  sDepoTipi   nvarchar(20) NOT NULL,
  sAciklama   nvarchar(100) NULL
);
GO
CREATE TABLE dbo.tbDepo (
  nDepoID   int NOT NULL PRIMARY KEY,
  sDepo     nvarchar(20) NOT NULL,
  sAciklama nvarchar(100) NULL,
  sDepoTipi nvarchar(20) NULL
);
GO
CREATE TABLE dbo.tbKasiyer (
  nKasiyerID     int NOT NULL PRIMARY KEY,
  sKasiyerRumuzu nvarchar(20) NOT NULL,
  sAdi           nvarchar(50) NULL
);
GO
CREATE TABLE dbo.tbTaksit (
  nTaksitID    int NOT NULL PRIMARY KEY,
  nAlisverisID int NOT NULL,
  dteTarihi    datetime NULL,
  lTutari      money NULL
);
GO
CREATE TABLE dbo.tbOdeme (
  nOdemeID       int NOT NULL PRIMARY KEY,
  nTaksitID      int NOT NULL,
  dteOdemeTarihi datetime NULL,
  lOdemeTutar    money NULL
);
GO
