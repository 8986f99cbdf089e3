// The after-purchase trigger on 100,000 new purchases in one embedded business database:
// one trigger run queues 100,000 messages and writes 100,000 sent records. Printed with the
// floor measured in the same run: the same 200,000 rows inserted with prepared statements in
// one transaction, into a copy of the same database file.
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>

#include "bench/support/bench_support.h"
#include "dispatcher/sms_check.h"

namespace {

// Times a trigger run against a floor of plain SQLite inserts, both starting from identical copies
// of one prepared database. PrepareInstall fills template.db once, and main copies it to firma.db,
// the name the control database lists, before each measurement, so rows written by one measurement
// never reach the next. RunTriggers and InsertFloor run in forked children and report failure by
// throwing, which ends the benchmark. The medians of the two series give the printed ratio.
constexpr int kPurchases = 100'000;
constexpr int kRuns = 3;

void PrepareInstall(const std::string& ARoot) {
  nvq::bench::CreateInstall(ARoot);
  const std::string business = ARoot + "/data/template.db";
  nvq::bench::CreateSqliteDb(business, {"system.sql", "erp.sql"});
  // Only the after-purchase mark lies before the purchases' date; the other three stand in 2999.
  // Purchase i belongs to customer 1 + i % 1000, so purchase 1000 goes to customer 1 and every
  // customer gets 100 purchases. Customer 7 has the phone '0532 007 45 67'.
  std::string script =
      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme) "
      "VALUES ('2000-01-01 00:00:00.000', '2999-01-01 00:00:00.000', '2999-01-01 00:00:00.000', "
      "'2999-01-01 00:00:00.000');"
      "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) VALUES "
      "(1, 'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, alışverişiniz için teşekkür ederiz.', 30, 0);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
      "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) "
      "SELECT i, 'Şükrü' || i, 'Güneş', '0532 ' || printf('%03d', i % 1000) || ' 45 67' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kPurchases) +
      ") INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, lToplamMiktar) "
      "SELECT i, 1 + i % 1000, '2026-12-15 10:00:00.000', 100 + i % 50, 1 + i % 5 FROM n;";
  // ExecSql closes its connection, which folds the write-ahead log into template.db, so copying
  // that single file later carries all the rows.
  nvq::bench::ExecSql(business, script);
}

void RunTriggers(const std::string& ARoot) {
  const nvq::SystemClock clock;
  const nvq::TRunEnvironment environment{ARoot + "/Settings.xml", clock, clock,
                                         nvq::TRegionalSettings::Turkish()};
  nvq::TSMSCheck check(environment);
  const std::string result = check.Execute();
  if (!result.empty()) throw std::runtime_error(result);
}

void InsertFloor(const std::string& APath) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(APath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  // The write lock is taken once here and held until COMMIT, so the loop pays for inserts and not
  // for 200,000 separate commits.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* queue = nullptr;
  sqlite3_stmt* sent = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, gonderme_baslangic, "
                     "gonderme_bitis, sms_sayisi, kayit_tarihi) VALUES (8, ?, ?, 0, 1, ?, ?, 1, ?)",
                     -1, &queue, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO tbQZNAlisverisGonderilen (AlisVerisId) VALUES (?)", -1, &sent, nullptr);
  for (int i = 1; i <= kPurchases; ++i) {
    // String literals outlive the statement, so SQLITE_STATIC lets SQLite read them without making
    // a copy.
    sqlite3_bind_text(queue, 1, "05320004567", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 2, "Sayın Şükrü1 Güneş, alışverişiniz için teşekkür ederiz.", -1, SQLITE_STATIC);
    // This equals the purchases' 10:00 plus the 30 that PrepareInstall puts in the Dakika column.
    sqlite3_bind_text(queue, 3, "2026-12-15 10:30:00.000", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 4, "2026-12-16 10:30:00.000", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 5, "2026-12-15 10:31:00.000", -1, SQLITE_STATIC);
    if (sqlite3_step(queue) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    // A stepped statement must be reset before it accepts new bindings; without this the next bind
    // would fail.
    sqlite3_reset(queue);
    sqlite3_bind_int64(sent, 1, i);
    if (sqlite3_step(sent) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(sent);
  }
  // Both statements go before the connection, because sqlite3_close refuses one that still has
  // unfinalized statements.
  sqlite3_finalize(queue);
  sqlite3_finalize(sent);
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
  std::vector<double> runSeconds, floorSeconds;
  std::vector<long> runRss;
  for (int run = 0; run < kRuns; ++run) {
    fs::copy_file(root + "/data/template.db", business, fs::copy_options::overwrite_existing);
    const nvq::bench::Measurement m = nvq::bench::MeasureInChild([&] { RunTriggers(root); });
    runSeconds.push_back(m.Seconds);
    runRss.push_back(m.PeakRssKb);
    // The trigger run has already written to firma.db, so the floor gets a fresh copy. Copying
    // stays outside both timings.
    fs::copy_file(root + "/data/template.db", business, fs::copy_options::overwrite_existing);
    floorSeconds.push_back(nvq::bench::MeasureInChild([&] { InsertFloor(business); }).Seconds);
  }
  const double median = nvq::bench::Median(runSeconds), floor = nvq::bench::Median(floorSeconds);
  std::printf("purchases: %d, runs: %d\n", kPurchases, kRuns);
  std::printf("trigger run median: %.2f s, peak RSS %.1f MB\n", median, nvq::bench::Max(runRss) / 1024.0);
  std::printf("floor (the same 200,000 inserts in one transaction) median: %.2f s\n", floor);
  // Medians of 1.50 s and 0.60 s would print 2.50x.
  std::printf("ratio: %.2fx (goal: within 3x)\n", median / floor);
  return 0;
}
