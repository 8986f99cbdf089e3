// The golden table of SQL texts: every text a trigger run and a delivery run send, in the
// form SQL Server receives, in the order first sent. tsql_golden_test checks that the runs
// send exactly these; tds_wire_test checks how each arrives through FreeTDS.
#pragma once

#include <string>
#include <vector>

namespace nvq::test {

// Holds the expected SQL as one list, built at the first call and shared by all callers, since an
// inline function has a single static across the program. tds_wire_test walks it and picks the
// route by the opening word: SELECT and DECLARE go through Query, other texts without a :name
// through Execute, the rest through Prepare. The names found in a text become its parameters, each
// bound to the integer 1. The request is compared with the same text in its @P1, @P2 form, which
// shows that the text arrives unaltered, not that a run sends it.
inline const std::vector<std::string>& TsqlGoldenTexts() {
  // The DECLARE texts claim rows: READPAST skips rows locked by another session, OUTPUT keeps the
  // changed ids, and the closing SELECT reads just those. They differ in TOP (1000) or TOP (1)
  // and, in the last, a resume point: with :sonraki 7 and an equal kayit_tarihi, id 7 is left out
  // and id 8 qualifies. In the tbQZNIzin count, onay = 0 wins a tie, because r.tarih >= i.tarih
  // also matches the same moment. The tbTaksit queries drop remainders below 0.005: 100 less
  // 99.996 leaves 0.004 and goes, 100 less 99.99 leaves 0.01 and passes that test.
  static const std::vector<std::string> texts = {
    "SELECT * FROM tbQZNVeriTabani WHERE aktif <> 0",
    "SET DATEFORMAT dmy",
    "IF OBJECT_ID(N'tbQZNIsaretler', N'U') IS NULL CREATE TABLE tbQZNIsaretler (isaret varchar(50) NOT NULL PRIMARY KEY, deger datetime2(3) NULL)",
    "IF OBJECT_ID(N'tbQZNIzin', N'U') IS NULL CREATE TABLE tbQZNIzin (gsm nvarchar(32) NOT NULL, kanal nvarchar(10) NOT NULL, onay int NOT NULL, kaynak nvarchar(200) NULL, tarih datetime2(3) NOT NULL, PRIMARY KEY (gsm, kanal, tarih, onay))",
    "IF OBJECT_ID(N'tbQZNAyarlar', N'U') IS NULL CREATE TABLE tbQZNAyarlar (ayar nvarchar(50) NOT NULL PRIMARY KEY, deger nvarchar(500) NULL)",
    "IF OBJECT_ID(N'tbQZNIzinsizMesaj', N'U') IS NULL CREATE TABLE tbQZNIzinsizMesaj (mesaj_grubu int NOT NULL, gsm nvarchar(4000) NOT NULL, kayit_tarihi datetime2(3) NOT NULL)",
    "IF OBJECT_ID(N'tbQZNPerakendeGonderilen', N'U') IS NULL CREATE TABLE tbQZNPerakendeGonderilen (yetkili_kullanici_id int NOT NULL, dilim datetime2(3) NOT NULL, PRIMARY KEY (yetkili_kullanici_id, dilim))",
    "SELECT * FROM tbQZNSMSAyarlari WHERE 1 = 0",
    "SELECT * FROM tbQZNSorguListesi WHERE 1 = 0",
    "SELECT * FROM tbQZNAlisVeris WHERE 1 = 0",
    "SELECT * FROM tbQZNPerakende",
    "SELECT deger FROM tbQZNIsaretler WHERE isaret = :isaret",
    "SELECT yetkili_kullanici_id, MAX(dilim) AS son FROM tbQZNPerakendeGonderilen GROUP BY yetkili_kullanici_id",
    "SELECT * FROM tbQZNYetkiliKullanici",
    "SELECT Magaza, sMagazaAck, SUM(SatisMiktari) AS SatisMiktari, SUM(IadeMiktari) AS IadeMiktari, SUM(NetTutar) AS NetTutar FROM (SELECT a.sMagaza AS Magaza, d.sAciklama AS sMagazaAck, CASE WHEN a.nGirisCikis = 3 THEN SUM(a.lToplamMiktar) ELSE 0 END AS SatisMiktari, CASE WHEN a.nGirisCikis = 4 THEN SUM(a.lToplamMiktar) ELSE 0 END AS IadeMiktari, SUM(a.lNetTutar) AS NetTutar FROM tbAlisVeris a INNER JOIN tbDepo d ON d.sDepo = a.sMagaza WHERE EXISTS (SELECT 1 FROM tbDepoTipi t WHERE t.sDepoTipi = d.sDepoTipi) AND a.nGirisCikis IN (3, 4) AND a.dteFaturaTarihi >= :gun AND a.dteFaturaTarihi < :ertesi GROUP BY a.sMagaza, d.sAciklama, a.nGirisCikis) tempMagazaCiro GROUP BY Magaza, sMagazaAck ORDER BY Magaza",
    "SELECT * FROM tbQZNYetkiliKullaniciDepo WHERE yetkili_kullanici_id = :id",
    "SELECT * FROM tbQZNSMSAyarlari",
    "SELECT ayar, deger FROM tbQZNAyarlar",
    "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, rapor_id, aciklama, hemen_gonder, gonderme_baslangic, gonderme_bitis, sms_sayisi, kayit_tarihi, gonderme_tarihi, originator, sms_tipi) VALUES (:mesaj_grubu, :gsm, :mesaj, :durum, :rapor_id, :aciklama, :hemen_gonder, :gonderme_baslangic, :gonderme_bitis, :sms_sayisi, :kayit_tarihi, :gonderme_tarihi, :originator, :sms_tipi)",
    "INSERT INTO tbQZNPerakendeGonderilen (yetkili_kullanici_id, dilim) VALUES (:id, :dilim)",
    "SELECT * FROM tbQZNSonKontrol",
    "SELECT * FROM tbQZNAlisVeris",
    "SELECT GETDATE() AS DateTime",
    "SELECT a.nAlisverisID, a.lNetTutar, a.dteKayitTarihi, a.lToplamMiktar, m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS Gsm FROM tbAlisVeris a INNER JOIN tbMusteri m ON a.nMusteriId = m.nMusteriId WHERE NOT EXISTS (SELECT 1 FROM tbQZNAlisverisGonderilen g WHERE g.AlisVerisId = a.nAlisverisID) AND a.dteKayitTarihi > :since AND a.dteKayitTarihi <= :upto AND a.lNetTutar >= :tutar_min AND a.lNetTutar <= :tutar_max AND a.lToplamMiktar >= :adet_min AND a.lToplamMiktar <= :adet_max",
    "SELECT COUNT(*) AS n FROM tbQZNIzin i WHERE i.gsm = :gsm AND i.kanal = :kanal AND i.onay = 1 AND NOT EXISTS (SELECT 1 FROM tbQZNIzin r WHERE r.gsm = i.gsm AND r.kanal = i.kanal AND r.onay = 0 AND r.tarih >= i.tarih)",
    "INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (:id)",
    "INSERT INTO tbQZNIzinsizMesaj (mesaj_grubu, gsm, kayit_tarihi) VALUES (:mesaj_grubu, :gsm, :kayit_tarihi)",
    "UPDATE tbQZNSonKontrol SET alisveris_sonrasi = :deger WHERE alisveris_sonrasi IS NULL OR alisveris_sonrasi < :deger",
    "DELETE FROM tbQZNIsaretler WHERE isaret = :isaret",
    "INSERT INTO tbQZNIsaretler (isaret, deger) VALUES (:isaret, :deger)",
    "SELECT * FROM tbQZNOzelGun",
    "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, '' AS cocuk_adi, '' AS cocuk_soyadi FROM tbMusteri m WHERE MONTH(m.dteDogumTarihi) = :ay AND DAY(m.dteDogumTarihi) BETWEEN :gun_ilk AND :gun_son AND YEAR(m.dteDogumTarihi) <> 1900",
    "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, '' AS cocuk_adi, '' AS cocuk_soyadi FROM tbMusteri m WHERE MONTH(m.dteEvlilikTarihi) = :ay AND DAY(m.dteEvlilikTarihi) BETWEEN :gun_ilk AND :gun_son AND YEAR(m.dteEvlilikTarihi) <> 1900",
    "SELECT m.sAdi AS musteri_adi, m.sSoyadi AS musteri_soyadi, m.sGSM AS GSM, c.sAdi AS cocuk_adi, c.sSoyadi AS cocuk_soyadi FROM tbMusteri m INNER JOIN tbMusteriCocugu c ON c.nMusteriID = m.nMusteriID WHERE MONTH(c.dteDogumTarihi) = :ay AND DAY(c.dteDogumTarihi) BETWEEN :gun_ilk AND :gun_son AND YEAR(c.dteDogumTarihi) <> 1900",
    "UPDATE tbQZNSonKontrol SET ozel_gunler = :deger",
    "SELECT * FROM tbQZNTaksit",
    "SELECT DISTINCT Kodu, Adi AS musteri_adi, Soyadi AS musteri_soyadi, TaksitTarihi AS taksit_tarihi, Tutar AS taksit_tutari, Gsm FROM (SELECT m.lKodu AS Kodu, m.sAdi AS Adi, m.sSoyadi AS Soyadi, t.dteTarihi AS TaksitTarihi, ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4) AS Tutar, m.sGSM AS Gsm FROM tbMusteri m INNER JOIN tbAlisVeris a ON a.nMusteriID = m.nMusteriID INNER JOIN tbTaksit t ON t.nAlisverisID = a.nAlisverisID LEFT OUTER JOIN (SELECT nTaksitID, SUM(lOdemeTutar) AS lOdenen FROM tbOdeme GROUP BY nTaksitID) o ON o.nTaksitID = t.nTaksitID WHERE t.dteTarihi BETWEEN :tarih AND GETDATE() AND m.lKodu BETWEEN 0 AND 999999999 AND a.dteFaturaTarihi BETWEEN :fatura_ilk AND :fatura_son AND EXISTS (SELECT 1 FROM tbKasiyer k WHERE k.sKasiyerRumuzu = a.sKasiyerRumuzu) GROUP BY m.lKodu, m.sAdi, m.sSoyadi, t.dteTarihi, CONVERT(char(1), m.bYazismaEvAdresinemi), t.lTutari, m.sGSM HAVING ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4) >= 0.005 AND ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4) BETWEEN :tutar_min AND :tutar_max) tbTemp ORDER BY Kodu, taksit_tarihi",
    "UPDATE tbQZNSonKontrol SET taksit_hatirlatma = :deger",
    "SELECT * FROM tbQZNGecikmisOdeme",
    "SELECT DISTINCT Kodu, Adi AS musteri_adi, Soyadi AS musteri_soyadi, TaksitTarihi AS taksit_tarihi, Tutar AS taksit_tutari, Gsm FROM (SELECT m.lKodu AS Kodu, m.sAdi AS Adi, m.sSoyadi AS Soyadi, t.dteTarihi AS TaksitTarihi, ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4) AS Tutar, m.sGSM AS Gsm FROM tbMusteri m INNER JOIN tbAlisVeris a ON a.nMusteriID = m.nMusteriID INNER JOIN tbTaksit t ON t.nAlisverisID = a.nAlisverisID LEFT OUTER JOIN (SELECT nTaksitID, SUM(lOdemeTutar) AS lOdenen FROM tbOdeme GROUP BY nTaksitID) o ON o.nTaksitID = t.nTaksitID WHERE t.dteTarihi = :tarih AND m.lKodu BETWEEN 0 AND 999999999 AND a.dteFaturaTarihi BETWEEN :fatura_ilk AND :fatura_son AND EXISTS (SELECT 1 FROM tbKasiyer k WHERE k.sKasiyerRumuzu = a.sKasiyerRumuzu) GROUP BY m.lKodu, m.sAdi, m.sSoyadi, t.dteTarihi, CONVERT(char(1), m.bYazismaEvAdresinemi), t.lTutari, m.sGSM HAVING ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4) >= 0.005 AND ROUND(t.lTutari - SUM(COALESCE(o.lOdenen, 0)), 4) BETWEEN :tutar_min AND :tutar_max) tbTemp ORDER BY Kodu, taksit_tarihi",
    "UPDATE tbQZNSonKontrol SET gecikmis_odeme = :deger",
    "SELECT * FROM tbQZNSorguListesi WHERE otomatik_calistir = 1 AND DATEPART(hour, saat) = :saat AND DATEPART(minute, saat) = :dakika AND (son_gonderme_tarihi IS NULL OR (CONVERT(date, son_gonderme_tarihi) <> CONVERT(date, GETDATE()) AND CONVERT(date, son_gonderme_tarihi) <> CONVERT(date, :bugun))) ORDER BY id",
    "SELECT sAdi AS ad, sGSM AS telefon FROM tbMusteri WHERE nMusteriID = 1",
    "UPDATE tbQZNSorguListesi SET son_gonderme_tarihi = :son_gonderme_tarihi WHERE id = :id",
    "SELECT * FROM tbQZNOnOdemeliSiparis",
    "SELECT m.sAdi, m.sSoyadi, m.sGSM, a.dteFaturaTarihi, a.lNetTutar, s.nSiparisID FROM tbAlisverisSiparis s INNER JOIN tbAlisVeris a ON a.nAlisverisID = s.nAlisverisID INNER JOIN tbMusteri m ON m.nMusteriID = a.nMusteriID WHERE s.bTeslimEdildi = 0 AND s.dteOnayTarihi >= :gun AND s.dteOnayTarihi < :ertesi AND s.sAciklama = '1' AND NOT EXISTS (SELECT 1 FROM tbQZNOnOdemeliSiparisGonderilen g WHERE g.SiparisId = s.nSiparisID)",
    "INSERT INTO tbQZNOnOdemeliSiparisGonderilen (SiparisId) VALUES (:id)",
    "SELECT mesaj_grubu, COUNT(*) AS n FROM tbQZNIzinsizMesaj WHERE kayit_tarihi >= :baslangic GROUP BY mesaj_grubu ORDER BY mesaj_grubu",
    "INSERT INTO tbQZNSonKontrol DEFAULT VALUES",
    "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE durum = 0 AND hemen_gonder = 0 AND gonderme_bitis < :simdi",
    "SELECT MAX(id) AS son FROM tbQZNListe",
    "DECLARE @claimed TABLE (id bigint PRIMARY KEY); UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, gonderme_tarihi = :gonderme_tarihi OUTPUT inserted.id INTO @claimed WHERE id IN (SELECT TOP (1000) id FROM tbQZNListe WITH (UPDLOCK, READPAST, ROWLOCK) WHERE durum = 0 AND id <= :son AND (hemen_gonder <> 0 OR gonderme_baslangic IS NULL OR gonderme_baslangic <= :simdi) ORDER BY kayit_tarihi, id) AND durum = 0; SELECT id, gsm, mesaj, kayit_tarihi FROM tbQZNListe WHERE id IN (SELECT id FROM @claimed)",
    "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, rapor_id = :rapor_id, gonderme_tarihi = :gonderme_tarihi WHERE id = :id AND durum = 2 AND aciklama = :belirsiz",
    "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE id = :id AND durum = 1",
    "SELECT TOP (1000) id, rapor_id FROM tbQZNListe WHERE durum = 1 AND id > :sonraki ORDER BY id",
    "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, rapor_id, aciklama, hemen_gonder, gonderme_baslangic, kayit_tarihi, gonderme_tarihi) VALUES (:mesaj_grubu, :gsm, :mesaj, :durum, :rapor_id, :aciklama, :hemen_gonder, :gonderme_baslangic, :kayit_tarihi, :gonderme_tarihi); SELECT CAST(SCOPE_IDENTITY() AS BIGINT) AS id",
    "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, gonderme_tarihi = :gonderme_tarihi WHERE id = :id AND durum = 0",
    "DECLARE @claimed TABLE (id bigint PRIMARY KEY); UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, gonderme_tarihi = :gonderme_tarihi OUTPUT inserted.id INTO @claimed WHERE id IN (SELECT TOP (1) id FROM tbQZNListe WITH (UPDLOCK, READPAST, ROWLOCK) WHERE durum = 0 AND id <= :son AND (hemen_gonder <> 0 OR gonderme_baslangic IS NULL OR gonderme_baslangic <= :simdi) ORDER BY kayit_tarihi, id) AND durum = 0; SELECT id, gsm, mesaj, kayit_tarihi FROM tbQZNListe WHERE id IN (SELECT id FROM @claimed)",
    "DECLARE @claimed TABLE (id bigint PRIMARY KEY); UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama, gonderme_tarihi = :gonderme_tarihi OUTPUT inserted.id INTO @claimed WHERE id IN (SELECT TOP (1) id FROM tbQZNListe WITH (UPDLOCK, READPAST, ROWLOCK) WHERE durum = 0 AND id <= :son AND (hemen_gonder <> 0 OR gonderme_baslangic IS NULL OR gonderme_baslangic <= :simdi) AND kayit_tarihi >= :kayit_tarihi AND (kayit_tarihi > :kayit_tarihi OR id > :sonraki) ORDER BY kayit_tarihi, id) AND durum = 0; SELECT id, gsm, mesaj, kayit_tarihi FROM tbQZNListe WHERE id IN (SELECT id FROM @claimed)",
  };
  // The reference stays valid until static objects are destroyed at program exit, so a caller can
  // loop over the list without copying it, as the wire test does. Being const, the list cannot be
  // changed by one test for the next in the same process. The language lets one thread build a
  // local static while others wait, so no caller sees it half filled.
  return texts;
}

}  // namespace nvq::test
