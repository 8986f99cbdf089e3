-- The system's own tables in a business database: the message queue, the last-check marks,
-- the lease, the gateway account and the settings and sent records of every trigger.
-- Dates are texts of exactly the form "YYYY-MM-DD HH:MM:SS.SSS", also at midnight: the form
-- bound date values take, so stored and bound dates compare exactly. Amounts are NUMERIC,
-- flags INTEGER 0/1. Texts are TEXT, which SQLite never cuts nor refuses for its length: like
-- the nvarchar(max) of the SQL Server tables, no outside text (a number, a message, the
-- gateway's explanation) can make a queue insert or update fail.
-- Every statement may run again harmlessly.

-- Message queue; durum: 0 waiting, 1 sent, 2 refused, 3 report received.
CREATE TABLE IF NOT EXISTS tbQZNListe (
  id                 INTEGER PRIMARY KEY AUTOINCREMENT,
  mesaj_grubu        INTEGER NOT NULL,
  gsm                TEXT NOT NULL,
  mesaj              TEXT NOT NULL,
  durum              INTEGER NOT NULL DEFAULT 0,
  rapor_id           INTEGER,
  aciklama           TEXT,
  hemen_gonder       INTEGER NOT NULL DEFAULT 0,
  gonderme_baslangic TEXT,
  gonderme_bitis     TEXT,
  sms_sayisi         INTEGER NOT NULL DEFAULT 1,
  kayit_tarihi       TEXT,
  gonderme_tarihi    TEXT,
  originator         TEXT,
  sms_tipi           INTEGER
);
-- The sender walks the waiting rows in (kayit_tarihi, id) order (the row id ends every index
-- entry), the report collector the sent rows in id order: each slice seeks to where the last
-- one ended, however many rows wait. Each index holds the rows of one state only (waiting,
-- sent, in doubt or refused), so a row's change of state touches the indexes of the two states
-- alone, and the rows done, most of the table, are in none. They replace the indexes over
-- every row of earlier versions; a query finds a state's index only when it names the state
-- as a literal (durum = 1).
DROP INDEX IF EXISTS ixQZNListeDurum;
DROP INDEX IF EXISTS IX_tbQZNListe_durum_id;
CREATE INDEX IF NOT EXISTS IX_tbQZNListe_bekleyen ON tbQZNListe (kayit_tarihi) WHERE durum = 0;
CREATE INDEX IF NOT EXISTS IX_tbQZNListe_gonderilen ON tbQZNListe (id) WHERE durum = 1;
CREATE INDEX IF NOT EXISTS IX_tbQZNListe_hata ON tbQZNListe (id) WHERE durum = 2;

CREATE TABLE IF NOT EXISTS tbQZNSonKontrol (
  id                INTEGER PRIMARY KEY AUTOINCREMENT,
  alisveris_sonrasi TEXT,
  ozel_gunler       TEXT,
  taksit_hatirlatma TEXT,
  gecikmis_odeme    TEXT
);

-- The program's own named marks, one date-time each (alisveris_tekrar: the oldest purchase
-- whose message could not be queued, taken up again by the next run;
-- perakende_dilim: the last store-summary slot queued by versions that kept one slot for all
-- users; tbQZNPerakendeGonderilen keeps them per user now).
CREATE TABLE IF NOT EXISTS tbQZNIsaretler (
  isaret TEXT NOT NULL PRIMARY KEY,
  deger  TEXT
);

-- Who works on this database now: one row (kilit 'veritabani') naming the holder of the lease
-- (program, machine, process, since when) and until when, by the database server's clock; a
-- given-back lease has no bitis. sahip names the holder's lease; surum rises with every write.
CREATE TABLE IF NOT EXISTS tbQZNKilit (
  kilit     TEXT NOT NULL PRIMARY KEY,
  sahip     TEXT,
  makine    TEXT,
  islem_no  INTEGER,
  program   TEXT,
  baslangic TEXT,
  bitis     TEXT,
  surum     INTEGER NOT NULL
);

-- Gateway account of this business.
CREATE TABLE IF NOT EXISTS tbQZNSMSAyarlari (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  kullanici_adi TEXT,
  parola        TEXT,
  kanal_kodu    TEXT,
  developer     TEXT,
  originator    TEXT,
  sms_tipi      INTEGER,
  -- 1: the account sends with the Turkish single-shift table (parts are counted so).
  turkce_kaydirma INTEGER
);

-- After-purchase messages.
CREATE TABLE IF NOT EXISTS tbQZNAlisVeris (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  aktif         INTEGER,
  adet_max      INTEGER,
  adet_min      INTEGER,
  tutar_max     NUMERIC,
  tutar_min     NUMERIC,
  mesaj         TEXT,
  Dakika        INTEGER,
  gonderme_tipi INTEGER,
  saat          TEXT,
  -- minutes each run looks back before the mark (NULL: 60)
  geri_bakis_dakika INTEGER
);

-- A purchase is recorded as handled once: a runner that finds its record already there takes
-- the purchase as done. Records of one purchase left by earlier versions are reduced to the
-- oldest before the key becomes unique.
CREATE TABLE IF NOT EXISTS tbQZNAlisverisGonderilen (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  AlisVerisId INTEGER NOT NULL
);
DELETE FROM tbQZNAlisverisGonderilen WHERE EXISTS (SELECT 1 FROM tbQZNAlisverisGonderilen d
  WHERE d.AlisVerisId = tbQZNAlisverisGonderilen.AlisVerisId AND d.id < tbQZNAlisverisGonderilen.id);
CREATE UNIQUE INDEX IF NOT EXISTS UX_tbQZNAlisverisGonderilen
  ON tbQZNAlisverisGonderilen (AlisVerisId);
DROP INDEX IF EXISTS ixQZNAlisverisGonderilen;

-- Prepaid order messages.
CREATE TABLE IF NOT EXISTS tbQZNOnOdemeliSiparis (
  id    INTEGER PRIMARY KEY AUTOINCREMENT,
  aktif INTEGER,
  mesaj TEXT
);

-- An order is recorded as handled once, as a purchase is.
CREATE TABLE IF NOT EXISTS tbQZNOnOdemeliSiparisGonderilen (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  SiparisId INTEGER NOT NULL
);
DELETE FROM tbQZNOnOdemeliSiparisGonderilen WHERE EXISTS (SELECT 1 FROM tbQZNOnOdemeliSiparisGonderilen d
  WHERE d.SiparisId = tbQZNOnOdemeliSiparisGonderilen.SiparisId AND d.id < tbQZNOnOdemeliSiparisGonderilen.id);
CREATE UNIQUE INDEX IF NOT EXISTS UX_tbQZNOnOdemeliSiparisGonderilen
  ON tbQZNOnOdemeliSiparisGonderilen (SiparisId);
DROP INDEX IF EXISTS ixQZNOnOdemeliSiparisGonderilen;

-- Store sales summaries for authorised users.
CREATE TABLE IF NOT EXISTS tbQZNPerakende (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  aktif            INTEGER,
  net_satis_gonder INTEGER,
  gonderme_tipi    INTEGER,
  saat1_aktif      INTEGER,
  saat1_saat       TEXT,
  saat2_aktif      INTEGER,
  saat2_saat       TEXT,
  saat3_aktif      INTEGER,
  saat3_saat       TEXT
);

CREATE TABLE IF NOT EXISTS tbQZNYetkiliKullanici (
  id           INTEGER PRIMARY KEY AUTOINCREMENT,
  cep_telefonu TEXT
);

CREATE TABLE IF NOT EXISTS tbQZNYetkiliKullaniciDepo (
  id                   INTEGER PRIMARY KEY AUTOINCREMENT,
  yetkili_kullanici_id INTEGER NOT NULL,
  depo_kodu            TEXT
);

-- Special-day greetings.
CREATE TABLE IF NOT EXISTS tbQZNOzelGun (
  id                       INTEGER PRIMARY KEY AUTOINCREMENT,
  dogum_gunu_gonder        INTEGER,
  dogum_gunu_saat          TEXT,
  dogum_gunu_mesaj         TEXT,
  evlilik_yildonumu_gonder INTEGER,
  evlilik_yildonumu_saat   TEXT,
  evlilik_yildonumu_mesaj  TEXT,
  cocuk_dogum_gunu_gonder  INTEGER,
  cocuk_dogum_gunu_saat    TEXT,
  cocuk_dogum_gunu_mesaj   TEXT
);

-- Installment reminders.
CREATE TABLE IF NOT EXISTS tbQZNTaksit (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  aktif     INTEGER,
  saat      TEXT,
  kalan_gun INTEGER,
  mesaj     TEXT
);

-- Late-payment reminders.
CREATE TABLE IF NOT EXISTS tbQZNGecikmisOdeme (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  aktif       INTEGER,
  tutar_max   NUMERIC,
  tutar_min   NUMERIC,
  geciken_gun INTEGER,
  mesaj       TEXT,
  saat        TEXT
);

-- Scheduled custom queries; xml holds the query definition document as stored.
CREATE TABLE IF NOT EXISTS tbQZNSorguListesi (
  id                  INTEGER PRIMARY KEY AUTOINCREMENT,
  otomatik_calistir   INTEGER,
  saat                TEXT,
  son_gonderme_tarihi TEXT,
  xml                 BLOB,
  mesaj               TEXT,
  cep_telefonu_alani  TEXT,
  -- 0: informational messages; anything else (NULL too): commercial, consent applies
  ticari              INTEGER
);

-- The slot (date, hour, minute) of each store summary queued, per user: a slot at or before
-- a user's last one is never queued for that user again.
CREATE TABLE IF NOT EXISTS tbQZNPerakendeGonderilen (
  yetkili_kullanici_id INTEGER NOT NULL,
  dilim                TEXT NOT NULL,
  PRIMARY KEY (yetkili_kullanici_id, dilim)
);

-- The consent register: one row per consent (onay 1) or refusal (onay 0) of a number (in
-- the form 905321234567) for a channel (SMS, ARAMA, EPOSTA), with its source and time.
CREATE TABLE IF NOT EXISTS tbQZNIzin (
  gsm    TEXT NOT NULL,
  kanal  TEXT NOT NULL,
  onay   INTEGER NOT NULL,
  kaynak TEXT,
  tarih  TEXT NOT NULL,
  PRIMARY KEY (gsm, kanal, tarih, onay)
);

-- The program's own settings of this business database (izin_denetimi: '1' checks consent
-- for commercial messages; ret_metni: the refusal footer of commercial texts).
CREATE TABLE IF NOT EXISTS tbQZNAyarlar (
  ayar  TEXT NOT NULL PRIMARY KEY,
  deger TEXT
);

-- Commercial messages not queued for lack of consent.
CREATE TABLE IF NOT EXISTS tbQZNIzinsizMesaj (
  mesaj_grubu  INTEGER NOT NULL,
  gsm          TEXT NOT NULL,
  kayit_tarihi TEXT NOT NULL
);
