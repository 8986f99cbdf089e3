// The three daily triggers on one embedded business database of 100,000 customers (300 with
// a birthday today) and 50,000 installments (5,000 due in the reminder range, 625 of them
// exactly five days overdue). Printed with, measured in the same run: the floor of the same
// number of queue inserts in one transaction, and the recipient queries alone.
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

#include "bench/support/bench_support.h"
#include "db/sqlite_connection.h"
#include "dispatcher/sms_check.h"
#include "triggers/greeting_query.h"
#include "triggers/installment_query.h"

namespace {

// Fills a template database once, then in each round times three pieces of work, each on a fresh
// copy of it: the whole run through TSMSCheck, its recipient queries, and bare queue inserts. The
// run has to come first in a round, because the number of rows it queued tells InsertFloor how
// many to write. The data is laid out around the fixed time kNow, which also drives the clocks. At
// the end main prints the medians and compares the run with the sum of the other two.
constexpr int kCustomers = 100'000;
// Has to be even: half as many purchases are created and each gets two installments, so an odd
// count would leave the last one without a purchase.
constexpr int kInstallments = 50'000;
constexpr int kRuns = 3;
// The SQL below holds literal dates chosen for this day, so the two must be changed together; with
// another day the birthdays and due dates would no longer match.
const nvq::DateTime kNow = nvq::DateTime::FromParts(2026, 12, 15, 10, 0, 0);

// Every date but 15 December: 1980 is a leap year whose 15 December is its day 349.
void PrepareInstall(const std::string& ARoot) {
  nvq::bench::CreateInstall(ARoot);
  const std::string business = ARoot + "/data/template.db";
  // The measured work does not touch template.db; it uses copies made from it under another name.
  nvq::bench::CreateSqliteDb(business, {"system.sql", "erp.sql"});
  const std::string customers = std::to_string(kCustomers), installments = std::to_string(kInstallments);
  // The first 300 customers have their birthday today, while no wedding or child's date falls on
  // 15 December. Children go to each fifth customer, so the 20,000 rows need 100,000 customers.
  // Odd installments have 30 paid of an amount from 100 to 149. Those due on 10 December are the
  // ones with i % 8 = 2 among the first 5,000, which makes 625; their numbers are even, so they
  // are wholly unpaid.
  nvq::bench::ExecSql(
      business,
      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES ('2026-12-15 09:00:00.000');"
      "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, dogum_gunu_saat, dogum_gunu_mesaj, "
      "evlilik_yildonumu_gonder, evlilik_yildonumu_saat, evlilik_yildonumu_mesaj, "
      "cocuk_dogum_gunu_gonder, cocuk_dogum_gunu_saat, cocuk_dogum_gunu_mesaj) VALUES "
      "(1, '1899-12-30 09:30:00.000', 'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, doğum gününüzü kutlarız.', "
      "1, '1899-12-30 10:00:00.000', 'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, evlilik yıldönümünüzü kutlarız.', "
      "1, '1899-12-30 10:30:00.000', 'Sayın {{MusteriAdi}}, {{MusteriCocuguAdi}} doğum gününü kutlarız.');"
      "INSERT INTO tbQZNTaksit (aktif, saat, kalan_gun, mesaj) VALUES (1, '1899-12-30 11:00:00.000', 7, "
      "'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, {{Tarih}} vadeli taksitinizden {{Tutar}} ödenmemiştir.');"
      "INSERT INTO tbQZNGecikmisOdeme (aktif, geciken_gun, mesaj, saat) VALUES (1, 5, "
      "'Sayın {{MusteriAdi}}, {{Tarih}} vadeli {{Tutar}} taksitiniz gecikmiştir.', '1899-12-30 11:30:00.000');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + customers + ") "
      "INSERT INTO tbMusteri (nMusteriID, lKodu, sAdi, sSoyadi, sGSM, dteDogumTarihi, dteEvlilikTarihi, "
      "bYazismaEvAdresinemi) SELECT i, i, 'Şükrü' || i, 'Güneş', "
      "'0532 ' || printf('%03d %02d %02d', i % 1000, i % 100, i % 97), "
      "CASE WHEN i <= 300 THEN '1980-12-15 00:00:00.000' "
      "ELSE strftime('%Y-%m-%d 00:00:00.000', '1980-01-01', '+' || (i % 349) || ' days') END, "
      "CASE WHEN i % 2 = 0 THEN strftime('%Y-%m-%d 00:00:00.000', '1980-01-01', '+' || (i % 349) || ' days') END, "
      "i % 2 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) SELECT i * 5, 'Ada' || i, "
      "'Güneş', strftime('%Y-%m-%d 00:00:00.000', '1980-01-01', '+' || (i % 349) || ' days') FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
      "INSERT INTO tbKasiyer (sKasiyerRumuzu) SELECT 'K' || i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(kInstallments / 2) + ") "
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sKasiyerRumuzu, dteFaturaTarihi) "
      "SELECT i, 1 + (i * 4) % " + customers + ", 'K' || (i % 10), '2026-06-01 00:00:00.000' FROM n;"
      // The first 5,000 installments fall due on 8 to 15 December, the others next year.
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + installments + ") "
      "INSERT INTO tbTaksit (nTaksitID, nAlisverisID, dteTarihi, lTutari) SELECT i, 1 + (i - 1) / 2, "
      "CASE WHEN i <= 5000 THEN strftime('%Y-%m-%d 00:00:00.000', '2026-12-08', '+' || (i % 8) || ' days') "
      "ELSE strftime('%Y-%m-%d 00:00:00.000', '2027-01-01', '+' || (i % 300) || ' days') END, "
      "100 + i % 50 FROM n;"
      "INSERT INTO tbOdeme (nTaksitID, lOdemeTutar) SELECT nTaksitID, 30 FROM tbTaksit WHERE nTaksitID % 2 = 1;");
}

nvq::TRunEnvironment Environment(const std::string& ARoot, const nvq::Clock& AClock) {
  // The same fixed clock fills both clock places, so the run does not depend on the time at which
  // the benchmark is started.
  return nvq::TRunEnvironment{ARoot + "/Settings.xml", AClock, AClock,
                              nvq::TRegionalSettings::Turkish()};
}

void RunTriggers(const std::string& ARoot) {
  const nvq::FixedClock clock(kNow);
  nvq::TSMSCheck check(Environment(ARoot, clock));
  const std::string result = check.Execute();
  // A text returned by Execute is treated as a failure, so that a run which did not do its work is
  // not timed as a good one.
  if (!result.empty()) throw std::runtime_error(result);
}

std::unique_ptr<nvq::db::Connection> Open(const std::string& ARoot, const nvq::Clock& AClock) {
  // The name "firma" leads to the firma.db that main copies into the data folder; the two must
  // agree.
  auto connection = nvq::db::MakeConnection(nvq::db::SqliteSettings(ARoot + "/data", "firma"), AClock);
  connection->Connect();
  return connection;
}

// The recipient queries of the run, fetched whole, nothing else.
void QueriesAlone(const std::string& ARoot) {
  const nvq::FixedClock clock(kNow);
  auto connection = Open(ARoot, clock);
  const nvq::DateTime today = kNow.DateOnly();
  // The SQL and parameters come from the triggers' own functions, so a change to a trigger's query
  // is measured here as well. The rows are dropped after fetching.
  for (const nvq::TOzelGunTuru& tur : nvq::OzelGunTurleri())
    connection->Query(nvq::GreetingQuerySql(connection->SqlDialect(), tur),
                      nvq::GreetingQueryParams(today));
  // Seven days back is 8 December, the earliest due date in the data. The wide bounds around zero
  // keep the balance from filtering rows out.
  connection->Query(nvq::InstallmentBalanceSql(connection->SqlDialect(), nvq::TVadeKosulu::vkAralik),
                    nvq::InstallmentBalanceParams(today.AddDays(-7), nvq::Money::FromWhole(-99'999'999),
                                                  nvq::Money::FromWhole(99'999'999)));
  // Five days back is 10 December, the due date of the 625 installments meant for the overdue
  // message.
  connection->Query(nvq::InstallmentBalanceSql(connection->SqlDialect(), nvq::TVadeKosulu::vkTam),
                    nvq::InstallmentBalanceParams(today.AddDays(-5), nvq::Money(),
                                                  nvq::Money::FromWhole(999'999'999)));
}

int64_t QueuedRows(const std::string& ARoot) {
  const nvq::FixedClock clock(kNow);
  // The connection is a temporary that lives until the end of this statement, so it is closed
  // again before main replaces the file.
  return Open(ARoot, clock)->Query("SELECT COUNT(*) AS n FROM tbQZNListe").AsInteger("n");
}

// The same number of queue rows inserted with one prepared statement in one transaction.
void InsertFloor(const std::string& APath, int64_t ARows) {
  // Uses the SQLite interface directly, so the time holds none of the cost of the program's own
  // database layer.
  sqlite3* db = nullptr;
  sqlite3_open_v2(APath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // BEGIN IMMEDIATE takes the write lock at once, and one transaction around the loop means one
  // commit and not one per row.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* queue = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, gonderme_baslangic, "
                     "gonderme_bitis, sms_sayisi, kayit_tarihi) VALUES (7, ?, ?, 0, 0, ?, ?, 1, ?)",
                     -1, &queue, nullptr);
  for (int64_t i = 0; i < ARows; ++i) {
    // The bound texts are literals that outlive the statement, so SQLITE_STATIC lets SQLite use
    // them without making a copy.
    sqlite3_bind_text(queue, 1, "05320004567", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 2, "Sayın Şükrü1 Güneş, 10.12.2026 vadeli taksitinizden 70,00TL ödenmemiştir.",
                      -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 3, "2026-12-15 11:00:00.000", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 4, "2026-12-16 11:00:00.000", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 5, "2026-12-15 10:00:00.000", -1, SQLITE_STATIC);
    if (sqlite3_step(queue) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    // A statement has to be reset before it can be bound and stepped again.
    sqlite3_reset(queue);
  }
  // Has to come before sqlite3_close, which refuses to close a connection that still has an open
  // statement.
  sqlite3_finalize(queue);
  // The commit is part of the measured work, since this is where the transaction is made durable.
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_close(db);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  nvq::bench::ScratchFolder scratch;
  const std::string root = scratch.Path();
  PrepareInstall(root);
  const std::string business = root + "/data/firma.db";
  // Each measurement starts from the same contents; without the copy, a second run would find the
  // queue and the marks left by the first.
  const auto fresh = [&] {
    fs::copy_file(root + "/data/template.db", business, fs::copy_options::overwrite_existing);
  };
  std::vector<double> runSeconds, floorSeconds, querySeconds;
  std::vector<long> runRss;
  int64_t queued = 0;
  for (int run = 0; run < kRuns; ++run) {
    fresh();
    // One call yields both the time and the peak memory of the run. The two measurements below use
    // only the time.
    const nvq::bench::Measurement m = nvq::bench::MeasureInChild([&] { RunTriggers(root); });
    runSeconds.push_back(m.Seconds);
    runRss.push_back(m.PeakRssKb);
    // Read from the database before fresh() overwrites it. Each round sets it again, and the value
    // of the last one is printed.
    queued = QueuedRows(root);
    fresh();
    querySeconds.push_back(nvq::bench::MeasureInChild([&] { QueriesAlone(root); }).Seconds);
    fresh();
    floorSeconds.push_back(nvq::bench::MeasureInChild([&] { InsertFloor(business, queued); }).Seconds);
  }
  // With three runs the median is the middle one, so a single slow round does not shift the
  // result.
  const double median = nvq::bench::Median(runSeconds), floor = nvq::bench::Median(floorSeconds),
               queries = nvq::bench::Median(querySeconds);
  std::printf("customers: %d, installments: %d, runs: %d, messages queued: %lld\n", kCustomers,
              kInstallments, kRuns, static_cast<long long>(queued));
  // The peak is the highest of the runs and not their median; it is held in KB, so dividing by
  // 1024 gives MB.
  std::printf("daily trigger run median: %.3f s, peak RSS %.1f MB\n", median,
              nvq::bench::Max(runRss) / 1024.0);
  std::printf("recipient queries alone median: %.3f s\n", queries);
  std::printf("floor (%lld queue inserts, one transaction) median: %.3f s\n",
              static_cast<long long>(queued), floor);
  // A run of 0.90 s against a floor of 0.20 s and queries of 0.25 s prints 2.00x.
  std::printf("ratio: %.2fx of floor + queries (goal: within 3x)\n", median / (floor + queries));
  // The goal is only printed: the exit status is 0 even when the ratio is above 3.
  return 0;
}
