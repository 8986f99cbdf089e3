-- The system's own tables in a business database on SQL Server: the message queue, the
-- last-check marks, the lease, the gateway account and the settings and sent records of every
-- trigger.
-- Run with sqlcmd or SSMS in the business database; every batch may run again harmlessly.

-- Message queue; durum: 0 waiting, 1 sent, 2 refused, 3 report received.
-- The texts that come from outside (the number as the ERP holds it, the filled template, the
-- gateway's explanation, the sender name) are nvarchar(max): no length they arrive with can
-- make a queue insert or a state update fail. upgrade_text_columns.sql widens them in tables
-- made by earlier versions of this script.
IF OBJECT_ID(N'dbo.tbQZNListe', N'U') IS NULL
CREATE TABLE dbo.tbQZNListe (
  id                 int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNListe PRIMARY KEY,
  mesaj_grubu        int NOT NULL,
  gsm                nvarchar(max) NOT NULL,
  mesaj              nvarchar(max) NOT NULL,
  durum              int NOT NULL CONSTRAINT DF_tbQZNListe_durum DEFAULT 0,
  rapor_id           bigint NULL,
  aciklama           nvarchar(max) NULL,
  hemen_gonder       int NOT NULL CONSTRAINT DF_tbQZNListe_hemen_gonder DEFAULT 0,
  gonderme_baslangic datetime2(3) NULL,
  gonderme_bitis     datetime2(3) NULL,
  sms_sayisi         int NOT NULL CONSTRAINT DF_tbQZNListe_sms_sayisi DEFAULT 1,
  kayit_tarihi       datetime2(3) NULL,
  gonderme_tarihi    datetime2(3) NULL,
  originator         nvarchar(max) NULL,
  sms_tipi           int NULL
);
GO
-- The sender walks the waiting rows in (kayit_tarihi, id) order (the clustered key id ends
-- every index entry), the report collector the sent rows in id order: each slice seeks to
-- where the last one ended, however many rows wait.
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'IX_tbQZNListe_durum' AND object_id = OBJECT_ID(N'dbo.tbQZNListe'))
CREATE INDEX IX_tbQZNListe_durum ON dbo.tbQZNListe (durum, kayit_tarihi);
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'IX_tbQZNListe_durum_id' AND object_id = OBJECT_ID(N'dbo.tbQZNListe'))
CREATE INDEX IX_tbQZNListe_durum_id ON dbo.tbQZNListe (durum, id) INCLUDE (rapor_id);
GO

IF OBJECT_ID(N'dbo.tbQZNSonKontrol', N'U') IS NULL
CREATE TABLE dbo.tbQZNSonKontrol (
  id                int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNSonKontrol PRIMARY KEY,
  alisveris_sonrasi datetime2(3) NULL,
  ozel_gunler       datetime2(3) NULL,
  taksit_hatirlatma datetime2(3) NULL,
  gecikmis_odeme    datetime2(3) NULL
);
GO

-- The program's own named marks, one date-time each (alisveris_tekrar: the oldest purchase
-- whose message could not be queued, taken up again by the next run;
-- perakende_dilim: the last store-summary slot queued by versions that kept one slot for all
-- users; tbQZNPerakendeGonderilen keeps them per user now).
IF OBJECT_ID(N'dbo.tbQZNIsaretler', N'U') IS NULL
CREATE TABLE dbo.tbQZNIsaretler (
  isaret varchar(50)  NOT NULL CONSTRAINT PK_tbQZNIsaretler PRIMARY KEY,
  deger  datetime2(3) NULL
);
GO

-- Who works on this database now: one row (kilit 'veritabani') naming the holder of the lease
-- (program, machine, process, since when) and until when, by this server's clock; a given-back
-- lease has no bitis. sahip names the holder's lease; surum rises with every write, and a taker
-- writes only over the version it judged free (a guarded update, safe under READ COMMITTED and
-- READ_COMMITTED_SNAPSHOT alike: an UPDATE finds its row under an update lock, never from a
-- row version).
IF OBJECT_ID(N'dbo.tbQZNKilit', N'U') IS NULL
CREATE TABLE dbo.tbQZNKilit (
  kilit     varchar(50)   NOT NULL CONSTRAINT PK_tbQZNKilit PRIMARY KEY,
  sahip     varchar(200)  NULL,
  makine    nvarchar(255) NULL,
  islem_no  bigint        NULL,
  program   nvarchar(50)  NULL,
  baslangic datetime2(3)  NULL,
  bitis     datetime2(3)  NULL,
  surum     bigint        NOT NULL
);
GO

-- Gateway account of this business.
IF OBJECT_ID(N'dbo.tbQZNSMSAyarlari', N'U') IS NULL
CREATE TABLE dbo.tbQZNSMSAyarlari (
  id            int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNSMSAyarlari PRIMARY KEY,
  kullanici_adi nvarchar(100) NULL,
  parola        nvarchar(100) NULL,
  kanal_kodu    nvarchar(100) NULL,
  developer     nvarchar(100) NULL,
  originator    nvarchar(50) NULL,
  sms_tipi      int NULL,
  -- 1: the account sends with the Turkish single-shift table (parts are counted so).
  turkce_kaydirma int NULL
);
GO

-- After-purchase messages.
IF OBJECT_ID(N'dbo.tbQZNAlisVeris', N'U') IS NULL
CREATE TABLE dbo.tbQZNAlisVeris (
  id            int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNAlisVeris PRIMARY KEY,
  aktif         int NULL,
  adet_max      int NULL,
  adet_min      int NULL,
  tutar_max     money NULL,
  tutar_min     money NULL,
  mesaj         nvarchar(max) NULL,
  Dakika        int NULL,
  gonderme_tipi int NULL,
  saat          datetime2(3) NULL,
  -- minutes each run looks back before the mark (NULL: 60)
  geri_bakis_dakika int NULL
);
GO

IF OBJECT_ID(N'dbo.tbQZNAlisverisGonderilen', N'U') IS NULL
CREATE TABLE dbo.tbQZNAlisverisGonderilen (
  id          int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNAlisverisGonderilen PRIMARY KEY,
  AlisVerisId int NOT NULL
);
GO
-- A purchase is recorded as handled once: a runner that finds its record already there takes
-- the purchase as done. Records of one purchase left by earlier versions are reduced to the
-- oldest before the key becomes unique, the table locked meanwhile.
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'UX_tbQZNAlisverisGonderilen' AND object_id = OBJECT_ID(N'dbo.tbQZNAlisverisGonderilen'))
BEGIN
  BEGIN TRANSACTION;
  DELETE g FROM dbo.tbQZNAlisverisGonderilen g WITH (TABLOCKX, HOLDLOCK)
  WHERE EXISTS (SELECT 1 FROM dbo.tbQZNAlisverisGonderilen d WHERE d.AlisVerisId = g.AlisVerisId AND d.id < g.id);
  CREATE UNIQUE INDEX UX_tbQZNAlisverisGonderilen ON dbo.tbQZNAlisverisGonderilen (AlisVerisId);
  COMMIT TRANSACTION;
END
GO
IF EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'IX_tbQZNAlisverisGonderilen' AND object_id = OBJECT_ID(N'dbo.tbQZNAlisverisGonderilen'))
DROP INDEX IX_tbQZNAlisverisGonderilen ON dbo.tbQZNAlisverisGonderilen;
GO

-- Prepaid order messages.
IF OBJECT_ID(N'dbo.tbQZNOnOdemeliSiparis', N'U') IS NULL
CREATE TABLE dbo.tbQZNOnOdemeliSiparis (
  id    int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNOnOdemeliSiparis PRIMARY KEY,
  aktif int NULL,
  mesaj nvarchar(max) NULL
);
GO

IF OBJECT_ID(N'dbo.tbQZNOnOdemeliSiparisGonderilen', N'U') IS NULL
CREATE TABLE dbo.tbQZNOnOdemeliSiparisGonderilen (
  id        int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNOnOdemeliSiparisGonderilen PRIMARY KEY,
  SiparisId int NOT NULL
);
GO
-- An order is recorded as handled once, as a purchase is.
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'UX_tbQZNOnOdemeliSiparisGonderilen' AND object_id = OBJECT_ID(N'dbo.tbQZNOnOdemeliSiparisGonderilen'))
BEGIN
  BEGIN TRANSACTION;
  DELETE s FROM dbo.tbQZNOnOdemeliSiparisGonderilen s WITH (TABLOCKX, HOLDLOCK)
  WHERE EXISTS (SELECT 1 FROM dbo.tbQZNOnOdemeliSiparisGonderilen d WHERE d.SiparisId = s.SiparisId AND d.id < s.id);
  CREATE UNIQUE INDEX UX_tbQZNOnOdemeliSiparisGonderilen ON dbo.tbQZNOnOdemeliSiparisGonderilen (SiparisId);
  COMMIT TRANSACTION;
END
GO
IF EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'IX_tbQZNOnOdemeliSiparisGonderilen' AND object_id = OBJECT_ID(N'dbo.tbQZNOnOdemeliSiparisGonderilen'))
DROP INDEX IX_tbQZNOnOdemeliSiparisGonderilen ON dbo.tbQZNOnOdemeliSiparisGonderilen;
GO

-- Store sales summaries for authorised users.
IF OBJECT_ID(N'dbo.tbQZNPerakende', N'U') IS NULL
CREATE TABLE dbo.tbQZNPerakende (
  id               int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNPerakende PRIMARY KEY,
  aktif            int NULL,
  net_satis_gonder int NULL,
  gonderme_tipi    int NULL,
  saat1_aktif      int NULL,
  saat1_saat       datetime2(3) NULL,
  saat2_aktif      int NULL,
  saat2_saat       datetime2(3) NULL,
  saat3_aktif      int NULL,
  saat3_saat       datetime2(3) NULL
);
GO

IF OBJECT_ID(N'dbo.tbQZNYetkiliKullanici', N'U') IS NULL
CREATE TABLE dbo.tbQZNYetkiliKullanici (
  id           int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNYetkiliKullanici PRIMARY KEY,
  cep_telefonu nvarchar(50) NULL
);
GO

IF OBJECT_ID(N'dbo.tbQZNYetkiliKullaniciDepo', N'U') IS NULL
CREATE TABLE dbo.tbQZNYetkiliKullaniciDepo (
  id                   int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNYetkiliKullaniciDepo PRIMARY KEY,
  yetkili_kullanici_id int NOT NULL,
  depo_kodu            nvarchar(50) NULL
);
GO

-- Special-day greetings.
IF OBJECT_ID(N'dbo.tbQZNOzelGun', N'U') IS NULL
CREATE TABLE dbo.tbQZNOzelGun (
  id                       int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNOzelGun PRIMARY KEY,
  dogum_gunu_gonder        int NULL,
  dogum_gunu_saat          datetime2(3) NULL,
  dogum_gunu_mesaj         nvarchar(max) NULL,
  evlilik_yildonumu_gonder int NULL,
  evlilik_yildonumu_saat   datetime2(3) NULL,
  evlilik_yildonumu_mesaj  nvarchar(max) NULL,
  cocuk_dogum_gunu_gonder  int NULL,
  cocuk_dogum_gunu_saat    datetime2(3) NULL,
  cocuk_dogum_gunu_mesaj   nvarchar(max) NULL
);
GO

-- Installment reminders.
IF OBJECT_ID(N'dbo.tbQZNTaksit', N'U') IS NULL
CREATE TABLE dbo.tbQZNTaksit (
  id        int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNTaksit PRIMARY KEY,
  aktif     int NULL,
  saat      datetime2(3) NULL,
  kalan_gun int NULL,
  mesaj     nvarchar(max) NULL
);
GO

-- Late-payment reminders.
IF OBJECT_ID(N'dbo.tbQZNGecikmisOdeme', N'U') IS NULL
CREATE TABLE dbo.tbQZNGecikmisOdeme (
  id          int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNGecikmisOdeme PRIMARY KEY,
  aktif       int NULL,
  tutar_max   money NULL,
  tutar_min   money NULL,
  geciken_gun int NULL,
  mesaj       nvarchar(max) NULL,
  saat        datetime2(3) NULL
);
GO

-- Scheduled custom queries; xml keeps the query definition document byte for byte,
-- so that its own encoding declaration stays true.
IF OBJECT_ID(N'dbo.tbQZNSorguListesi', N'U') IS NULL
CREATE TABLE dbo.tbQZNSorguListesi (
  id                  int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNSorguListesi PRIMARY KEY,
  otomatik_calistir   int NULL,
  saat                datetime2(3) NULL,
  son_gonderme_tarihi datetime2(3) NULL,
  xml                 varbinary(max) NULL,
  mesaj               nvarchar(max) NULL,
  cep_telefonu_alani  nvarchar(128) NULL,
  -- 0: informational messages; anything else (NULL too): commercial, consent applies
  ticari              int NULL
);
GO

-- The slot (date, hour, minute) of each store summary queued, per user: a slot at or before
-- a user's last one is never queued for that user again.
IF OBJECT_ID(N'dbo.tbQZNPerakendeGonderilen', N'U') IS NULL
CREATE TABLE dbo.tbQZNPerakendeGonderilen (
  yetkili_kullanici_id int NOT NULL,
  dilim                datetime2(3) NOT NULL,
  CONSTRAINT PK_tbQZNPerakendeGonderilen PRIMARY KEY (yetkili_kullanici_id, dilim)
);
GO

-- The consent register: one row per consent (onay 1) or refusal (onay 0) of a number (in
-- the form 905321234567) for a channel (SMS, ARAMA, EPOSTA), with its source and time.
IF OBJECT_ID(N'dbo.tbQZNIzin', N'U') IS NULL
CREATE TABLE dbo.tbQZNIzin (
  gsm    nvarchar(32) NOT NULL,
  kanal  nvarchar(10) NOT NULL,
  onay   int NOT NULL,
  kaynak nvarchar(200) NULL,
  tarih  datetime2(3) NOT NULL,
  CONSTRAINT PK_tbQZNIzin PRIMARY KEY (gsm, kanal, tarih, onay)
);
GO

-- The program's own settings of this business database (izin_denetimi: '1' checks consent
-- for commercial messages; ret_metni: the refusal footer of commercial texts).
IF OBJECT_ID(N'dbo.tbQZNAyarlar', N'U') IS NULL
CREATE TABLE dbo.tbQZNAyarlar (
  ayar  nvarchar(50) NOT NULL CONSTRAINT PK_tbQZNAyarlar PRIMARY KEY,
  deger nvarchar(500) NULL
);
GO

-- Commercial messages not queued for lack of consent.
IF OBJECT_ID(N'dbo.tbQZNIzinsizMesaj', N'U') IS NULL
CREATE TABLE dbo.tbQZNIzinsizMesaj (
  mesaj_grubu  int NOT NULL,
  gsm          nvarchar(4000) NOT NULL,
  kayit_tarihi datetime2(3) NOT NULL
);
GO
