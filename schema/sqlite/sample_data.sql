-- ÖRNEK VERİ: a few made-up rows for trying an embedded installation, never a real business.
-- Every customer is named "Örnek", the store is ORN ("ÖRNEK MAĞAZA"); the rows go in only
-- when no sample customer is there yet, so the script may run again harmlessly. Dates are
-- reckoned from the local day the script runs: one customer has a birthday that day, one an
-- installment due in three days.

INSERT INTO tbDepo (sDepo, sAciklama, sDepoTipi)
SELECT 'ORN', 'ÖRNEK MAĞAZA (örnek veri)', 'MAGAZA'
WHERE NOT EXISTS (SELECT 1 FROM tbDepo WHERE sDepo = 'ORN');

INSERT INTO tbMusteri (lKodu, sAdi, sSoyadi, sGSM, dteDogumTarihi, dteEvlilikTarihi, bYazismaEvAdresinemi)
SELECT 900001, 'Ayşe', 'Örnek', '05320000001',
       strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime', '-30 years'), NULL, 1
WHERE NOT EXISTS (SELECT 1 FROM tbMusteri WHERE sSoyadi = 'Örnek');

INSERT INTO tbMusteri (lKodu, sAdi, sSoyadi, sGSM, dteDogumTarihi, dteEvlilikTarihi, bYazismaEvAdresinemi)
SELECT 900002, 'Mehmet', 'Örnek', '05320000002',
       strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime', '-40 years', '+2 months'), NULL, 1
WHERE NOT EXISTS (SELECT 1 FROM tbMusteri WHERE sSoyadi = 'Örnek' AND lKodu = 900002);

INSERT INTO tbAlisVeris (nMusteriID, sMagaza, sKasiyerRumuzu, nGirisCikis, dteFaturaTarihi, dteKayitTarihi,
                         lToplamMiktar, lNetTutar)
SELECT m.nMusteriID, 'ORN', 'ORNEK', 3,
       strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-20 days'),
       strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-20 days'), 2, 1500
FROM tbMusteri m
WHERE m.lKodu = 900002 AND NOT EXISTS (SELECT 1 FROM tbAlisVeris WHERE sKasiyerRumuzu = 'ORNEK');

INSERT INTO tbTaksit (nAlisverisID, dteTarihi, lTutari)
SELECT a.nAlisverisID, strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime', '+3 days'), 500
FROM tbAlisVeris a
WHERE a.sKasiyerRumuzu = 'ORNEK' AND NOT EXISTS (SELECT 1 FROM tbTaksit WHERE nAlisverisID = a.nAlisverisID);
