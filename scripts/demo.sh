#!/usr/bin/env bash
# The whole chain on this machine: a purchase recorded in a business's ERP becomes a queued
# SMS, goes out through the gateway stand-in and comes back with its delivery report; an
# approved prepaid order and a manager's store summary take the same road.
# Installs what is missing, builds, lays out a demo installation in ./demo (made anew on every
# run), runs postilla twice under the Turkish locale and prints what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The Turkish locale may only now be generated: a shell that is already running does not see
# it, so the rest runs in a fresh one started under it.
if [[ "${LC_ALL:-}" != tr_TR.UTF-8 ]]; then
  ./scripts/install-deps.sh
  exec env LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8 bash "$0" "$@"
fi
echo "Derleniyor..."
# Only what the demo runs: the tests, benchmarks and the TDS stand-in wait for scripts/test.sh.
./scripts/build.sh postilla postilla-admin nvq-gateway-sim >/dev/null

demo="$root/demo"
bin="$demo/bin"
data="$bin/data"
rm -rf "$demo"
mkdir -p "$data" "$demo/log"
cp build/bin/postilla "$bin/postilla"

# --- Gateway stand-in on a free loopback port, with the demo account --------------------
sim_out="$demo/gateway-sim.out"
# Reports are held back one request, so the first run ends with the messages sent (state 1)
# and the second brings their delivery reports (state 3).
build/bin/nvq-gateway-sim --port 0 --account "nvqdemo:demo-parola" --report-delay 1 >"$sim_out" 2>"$demo/gateway-sim.err" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s "$sim_out" ]] && break
  sleep 0.1
done
gateway=$(sed -n '1s/^listening on //p' "$sim_out")
[[ -n "$gateway" ]] || { echo "nvq-gateway-sim did not start" >&2; cat "$demo/gateway-sim.err" >&2; exit 1; }

# --- Settings.xml beside the program: control database and gateway ----------------------
cat >"$bin/Settings.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Ayarlar>
  <VeriTabani>
    <Provider>SQL Server</Provider>
    <Sunucu>sqlite:data</Sunucu>
    <KullaniciAdi></KullaniciAdi>
    <Parola></Parola>
    <VeriTabaniAdi>kontrol</VeriTabaniAdi>
  </VeriTabani>
  <Gateway>
    <Sunucu>$gateway</Sunucu>
    <BaglantiZamanAsimi>5</BaglantiZamanAsimi>
    <ZamanAsimi>30</ZamanAsimi>
  </Gateway>
</Ayarlar>
XML

# --- Set-up with postilla-admin: databases, gateway account, triggers --------------------
admin() { "$bin/postilla-admin" "$@" >/dev/null; }
cp build/bin/postilla-admin "$bin/postilla-admin"
admin init --control
admin db add magaza_kadikoy --server sqlite:data --description "Kadıköy mağazası"
admin db add magaza_eski --server sqlite:data --inactive --description "Kapanan mağaza (pasif)"
for db in magaza_kadikoy magaza_eski; do
  sqlite3 "$data/$db.db" <schema/sqlite/erp.sql  # the ERP's own database
done
admin init  # the system's tables in the control database and in every listed business
for db in magaza_kadikoy magaza_eski; do
  printf '%s\n' demo-parola | admin account set "$db" --user nvqdemo --ask-password \
    --channel KAMPANYA --developer NVQ-DEMO --originator NVQMAGAZA --sms-type 0
  admin trigger set "$db" purchases aktif=on adet_min=1 tutar_min=50 gonderme_tipi=0 Dakika=15 \
    "mesaj=Sayın {{MusteriAdi}} {{MusteriSoyadi}}, bizi tercih ettiğiniz için teşekkür ederiz. NVQ Mağazaları"
  admin trigger set "$db" prepaid-orders aktif=on \
    "mesaj=Sayın {{MusteriAdi}} {{MusteriSoyadi}}, {{Tarih}} tarihli {{Tutar}} tutarındaki ön ödemeli siparişiniz onaylandı. NVQ Mağazaları"
done

# --- Business data: what the ERP recorded, and the previous run an hour ago -------------
business_data() {
  cat <<'SQL'
PRAGMA journal_mode = WAL;
-- The previous run was an hour ago; the special days have already been handled today.
INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme)
VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-60 minutes'),
        strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime'),
        strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime'),
        strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime'));
INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES
  (1, 'Şükrü', 'Güneş', '0532 123 45 67'),
  (2, 'İpek', 'Çağlar', '(532) 123-45-68'),
  (3, 'Oğuz', 'Yıldırım', '+90 532 123 45 69'),
  (4, 'Ayşe', 'Öztürk', '0216 345 67 89'),
  (5, 'Çağrı', 'Kılıç', '12345'),
  (6, 'Gülşen', 'Demirtaş', NULL);
-- Sales (nGirisCikis 3) and returns (4) of the day in the stores KDK (Kadıköy) and MDA (Moda).
INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sMagaza, nGirisCikis, dteFaturaTarihi, dteKayitTarihi, lNetTutar, lToplamMiktar) VALUES
  (1001, 1, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-45 minutes'), 1249.90, 3),
  (1002, 2, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-40 minutes'), 389.50, 1),
  (1003, 3, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-30 minutes'), 15780.00, 2),
  (1004, 4, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-25 minutes'), 220.00, 1),
  (1005, 5, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-20 minutes'), 99.99, 1),
  (1006, 6, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-15 minutes'), 510.00, 4),
  (1007, 1, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-10 minutes'), 35.00, 1),
  (0999, 2, 'KDK', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-2 hours'), 740.00, 2),
  (2001, 4, 'MDA', 3, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-3 hours'), 4320.00, 6),
  (2002, 3, 'MDA', 4, date('now', 'localtime') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-3 hours'), -450.00, 1),
  -- Yesterday's invoice of a prepaid order that was approved today.
  (3001, 3, 'KDK', 3, date('now', 'localtime', '-1 day') || ' 00:00:00.000', strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-1 day'), 2459.00, 1);
INSERT INTO tbDepoTipi (sDepoTipi, sAciklama) VALUES ('MGZ', 'Mağaza');
INSERT INTO tbDepo (sDepo, sAciklama, sDepoTipi) VALUES ('KDK', 'Kadıköy', 'MGZ'), ('MDA', 'Moda', 'MGZ');
-- A prepaid order (note '1') approved today and not delivered.
INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, dteOnayTarihi, sAciklama)
VALUES (501, 3001, 0, date('now', 'localtime') || ' 00:00:00.000', '1');
SQL
}
for db in magaza_kadikoy magaza_eski; do
  business_data | sqlite3 "$data/$db.db" >/dev/null
  # The manager who hears the store summaries, responsible for both stores.
  admin manager add "$db" --phone 05329998877 --stores KDK,MDA
done

# Store summaries at a set time: this minute. Both runs must fall into it, so a demo that
# gets here late in a minute waits for the next one.
second=$(date +%S)
if (( 10#$second > 45 )); then sleep $((60 - 10#$second)); fi
for db in magaza_kadikoy magaza_eski; do
  admin trigger set "$db" store-summaries aktif=on net_satis_gonder=on gonderme_tipi=1 \
    saat1_aktif=on "saat1_saat=$(date +%H:%M)"
done

# --- Printing ----------------------------------------------------------------------------
rule() { printf '%s\n' "------------------------------------------------------------------------------"; }
show_purchases() {
  echo "Alışverişler (magaza_kadikoy):"
  # Dates and amounts as a Turkish user reads them: 15.12.2026 14:05 and 1.249,90 TL.
  sqlite3 -box "$data/magaza_kadikoy.db" \
    "SELECT a.nAlisverisID AS no, a.sMagaza AS 'mağaza', m.sAdi || ' ' || m.sSoyadi AS 'müşteri', m.sGSM AS telefon,
            strftime('%d.%m.%Y %H:%M', a.dteKayitTarihi) AS 'kayıt zamanı',
            replace(printf('%,d', CAST(round(a.lNetTutar * 100) AS INTEGER) / 100), ',', '.')
              || ',' || printf('%02d', CAST(round(a.lNetTutar * 100) AS INTEGER) % 100) || ' TL' AS tutar,
            a.lToplamMiktar AS adet
     FROM tbAlisVeris a JOIN tbMusteri m ON m.nMusteriID = a.nMusteriID ORDER BY a.nAlisverisID"
}
show_queue() {
  local db=$1
  echo "Mesaj kuyruğu (tbQZNListe) — $db:"
  local rows
  rows=$(sqlite3 "$data/$db.db" "SELECT COUNT(*) FROM tbQZNListe")
  if [[ "$rows" == 0 ]]; then
    echo "  (boş)"
    return
  fi
  sqlite3 -box "$data/$db.db" \
    "SELECT id,
            CASE mesaj_grubu WHEN 8 THEN 'AlışVeriş' WHEN 3 THEN 'Perakende'
                             WHEN 10 THEN 'ÖnÖdemeliSipariş' ELSE mesaj_grubu END AS grup,
            gsm AS numara, mesaj AS metin,
            durum || ' ' || CASE durum WHEN 0 THEN 'Beklemede' WHEN 1 THEN 'Gönderildi'
                                       WHEN 2 THEN 'Hata' WHEN 3 THEN 'Rapor alındı' END AS durum,
            rapor_id, aciklama AS 'açıklama'
     FROM tbQZNListe ORDER BY id"
}
run_postilla() {
  NVQ_LOG_DIR="$demo/log" "$bin/postilla"
  echo "Çalışma kaydı ($demo/log/Postilla.log):"
  if [[ -s "$demo/log/Postilla.log" ]] && [[ "$(tr -d '\r\n' <"$demo/log/Postilla.log")" != "" ]]; then
    sed 's/\r$//; s/^/  /' "$demo/log/Postilla.log"
  else
    echo "  (tek boş satır: hiçbir hata yok)"
  fi
}

rule
echo "NVQ SMS tanıtımı — ağ geçidi yerine yerel nvq-gateway-sim: $gateway"
echo "Kurulum: $demo (Settings.xml ve program bin/ içinde, veri tabanları bin/data/ içinde)"
rule
show_purchases
echo
echo "Numarası kullanılamayan müşteriler (sabit hat, eksik numara) mesaj almaz;"
echo "1007 numaralı alışveriş tutar sınırının (50 TL) altında, 999 ise son kontrolden önce kaydedildi."
echo "Bugün onaylanan 501 numaralı ön ödemeli sipariş müşteriye bildirilir; yönetici (0532 999 88 77)"
echo "KDK ve MDA mağazalarının bugünkü cirosunu bu dakikaya kurulu saatte alır."
rule
echo "1. çalışma: postilla"
run_postilla
echo
show_queue magaza_kadikoy
echo
show_queue magaza_eski
rule
echo "2. çalışma: postilla (aynı alışverişler ve sipariş bir daha kuyruğa girmez ve gönderilmez,"
echo "aynı dakikadaki mağaza özeti bir kez gider; gönderilen mesajların teslim raporları gelir)"
run_postilla
echo
show_queue magaza_kadikoy
rule
sent=$(sqlite3 "$data/magaza_kadikoy.db" "SELECT COUNT(*) FROM tbQZNAlisverisGonderilen")
echo "Gönderildi olarak kaydedilen alışveriş sayısı: $sent"
echo "İşlendi olarak kaydedilen ön ödemeli sipariş sayısı: $(sqlite3 "$data/magaza_kadikoy.db" "SELECT COUNT(*) FROM tbQZNOnOdemeliSiparisGonderilen")"
echo "Ağ geçidine ulaşan mesaj sayısı: $(curl -s "http://$gateway/sim/state" | grep -o '<message ' | wc -l)"
rule
echo "İşletmecinin görünümü: postilla-admin status magaza_kadikoy"
# status exits 1 when something asks for a look; the demo shows it and goes on.
NVQ_LOG_DIR="$demo/log" "$bin/postilla-admin" status magaza_kadikoy | sed 's/^/  /' ||
  echo "  (çıkış durumu 1: izleme sonucu dikkat)"
rule
