// One stored query whose result holds 100,000 customers, run by a whole trigger run over an
// embedded business database: 100,000 messages queued in one unit with the query's last-run
// time. Printed next to the floor measured in the same run: the stored query alone (fetched
// whole, as the trigger must) plus the same 100,000 inserts in one transaction.
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>

#include "bench/support/bench_support.h"
#include "db/connection.h"
#include "db/sqlite_connection.h"

namespace {

constexpr int kCustomers = 100'000;
constexpr int kRuns = 3;
// The aliases are a contract with the rest of the setup: no, ad and soyad fill the placeholders in
// kTemplate, and telefon is the name stored in cep_telefonu_alani. The text is spliced into XML
// and then into a quoted SQL literal, so a '<', an '&' or a single quote here would need escaping.
constexpr const char* kStoredSql =
    "SELECT nMusteriID AS no, sAdi AS ad, sSoyadi AS soyad, sGSM AS telefon FROM tbMusteri "
    "WHERE nMusteriID >= 1 ORDER BY nMusteriID";
// The bare percent sign is harmless because this text is joined into the script as a string and is
// not used as a printf format.
constexpr const char* kTemplate =
    "Sayın {{ad}} {{soyad}}, size özel %20 indirim bu hafta sonu mağazalarımızda. Müşteri no {{no}}";
// The time of day matches the 10:00 stored in the query's saat column, so the two must change
// together.
const nvq::DateTime kNow = nvq::DateTime::FromParts(2026, 12, 15, 10, 0, 0);

void PrepareInstall(const std::string& ARoot) {
  nvq::bench::CreateInstall(ARoot);
  const std::string business = ARoot + "/data/template.db";
  nvq::bench::CreateSqliteDb(business, {"system.sql", "erp.sql"});
  const std::string definition =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><OzelSorgu><SorguAdi>Hafta sonu</SorguAdi>"
      "<Sorgu>" + std::string(kStoredSql) + "</Sorgu></OzelSorgu>";
  // Customer i gets the number '0532 ' and i padded to seven digits, so customer 12345 has '0532
  // 0012345' and no two customers share a phone.
  nvq::bench::ExecSql(
      business,
      // Daily marks far ahead: only the stored query has work in this run.
      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme) "
      "VALUES ('2999-01-01 00:00:00.000', '2999-01-01 00:00:00.000', '2999-01-01 00:00:00.000', "
      "'2999-01-01 00:00:00.000');"
      "INSERT INTO tbQZNSorguListesi (otomatik_calistir, saat, xml, mesaj, cep_telefonu_alani) VALUES "
      "(1, '1899-12-30 10:00:00.000', CAST('" + definition + "' AS BLOB), '" + kTemplate + "', 'telefon');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kCustomers) +
      ") INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) "
      "SELECT i, 'Şükrü' || i, 'Güneş', '0532 ' || printf('%07d', i) FROM n;");
}

void RunTriggers(const std::string& ARoot) {
  // The local clock is pinned to kNow, so the scheduled hour is met whatever the time of the
  // benchmark; the server clock is the real one.
  const nvq::FixedClock local(kNow);
  const nvq::SystemClock server;
  nvq::bench::RunTriggerPass(ARoot, local, server);
}

void QueryAlone(const std::string& ARoot) {
  const nvq::SystemClock clock;
  auto connection = nvq::db::MakeConnection(nvq::db::SqliteSettings(ARoot + "/data", "firma"), clock);
  connection->Connect();
  const nvq::db::ResultSet result = connection->QueryVerbatim(kStoredSql);
  // A short result would make the floor look too fast, so it fails the child, and with it the
  // benchmark.
  if (result.RowCount() != kCustomers) throw std::runtime_error("unexpected row count");
}

void InsertsInOneTransaction(const std::string& APath) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(APath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* queue = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, rapor_id, aciklama, "
                     "hemen_gonder, gonderme_baslangic, gonderme_bitis, sms_sayisi, kayit_tarihi, "
                     "gonderme_tarihi, originator, sms_tipi) "
                     "VALUES (2, ?, ?, 0, NULL, NULL, 1, ?, ?, 1, ?, NULL, NULL, NULL)",
                     -1, &queue, nullptr);
  // This is the template filled in for customer 12345, so the floor writes text of a realistic
  // length. The string lives past sqlite3_finalize, as SQLITE_STATIC requires.
  const std::string text =
      "Sayın Şükrü12345 Güneş, size özel %20 indirim bu hafta sonu mağazalarımızda. Müşteri no 12345";
  for (int i = 1; i <= kCustomers; ++i) {
    sqlite3_bind_text(queue, 1, "05320012345", -1, SQLITE_STATIC);
    sqlite3_bind_text(queue, 2, text.c_str(), -1, SQLITE_STATIC);
    // Parameters 3 to 5 are the start, end and record times; one value serves for all three, since
    // only the cost of writing them matters.
    for (int column = 3; column <= 5; ++column)
      sqlite3_bind_text(queue, column, "2026-12-15 10:00:00.000", -1, SQLITE_STATIC);
    if (sqlite3_step(queue) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(queue);
  }
  sqlite3_finalize(queue);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_close(db);
}

// Counts through its own read-only connection and closes it before returning, so the parent holds
// no open SQLite handle when it forks the next child. COUNT(*) yields exactly one row even for an
// empty table, so a single step is enough.
long QueuedRows(const std::string& APath) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(APath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM tbQZNListe", -1, &count, nullptr);
  sqlite3_step(count);
  const long rows = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
  return rows;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  nvq::bench::ScratchFolder scratch;
  const std::string root = scratch.Path();
  PrepareInstall(root);
  const std::string business = root + "/data/firma.db";
  std::vector<double> runSeconds, querySeconds, insertSeconds;
  std::vector<long> runRss, queryRss;
  for (int run = 0; run < kRuns; ++run) {
    fs::copy_file(root + "/data/template.db", business, fs::copy_options::overwrite_existing);
    const nvq::bench::Measurement m = nvq::bench::MeasureInChild([&] { RunTriggers(root); });
    // This must come before the next copy overwrites firma.db. It keeps a run that queued too few
    // messages from passing as a fast one.
    if (QueuedRows(business) != kCustomers) throw std::runtime_error("not every message queued");
    runSeconds.push_back(m.Seconds);
    runRss.push_back(m.PeakRssKb);
    fs::copy_file(root + "/data/template.db", business, fs::copy_options::overwrite_existing);
    const nvq::bench::Measurement q = nvq::bench::MeasureInChild([&] { QueryAlone(root); });
    querySeconds.push_back(q.Seconds);
    queryRss.push_back(q.PeakRssKb);
    // No new copy is needed here: QueryAlone only reads, so the message table is still as the
    // template left it.
    insertSeconds.push_back(
        nvq::bench::MeasureInChild([&] { InsertsInOneTransaction(business); }).Seconds);
  }
  const double median = nvq::bench::Median(runSeconds);
  const double query = nvq::bench::Median(querySeconds), inserts = nvq::bench::Median(insertSeconds);
  std::printf("stored query: %d result rows, %d messages in one unit, runs: %d\n", kCustomers,
              kCustomers, kRuns);
  std::printf("trigger run median: %.2f s, peak RSS %.1f MB\n", median,
              nvq::bench::Max(runRss) / 1024.0);
  std::printf("floor: query alone %.2f s (peak RSS %.1f MB) + %d inserts in one transaction %.2f s\n",
              query, nvq::bench::Max(queryRss) / 1024.0, kCustomers, inserts);
  // A run of 1.20 s over a query of 0.20 s and inserts of 0.40 s would print 2.00x. The cast keeps
  // the memory ratio from being cut to a whole number.
  std::printf("ratio: %.2fx (goal: within 3x); memory %.2fx the fetched result's\n",
              median / (query + inserts),
              static_cast<double>(nvq::bench::Max(runRss)) / nvq::bench::Max(queryRss));
  return 0;
}
