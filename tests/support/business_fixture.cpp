// In-process runs over a temporary installation's databases.
#include "tests/support/business_fixture.h"

#include "db/sqlite_connection.h"
#include "tests/support/business_db.h"

namespace nvq::test {

// Gives a test one temporary installation and two separate clocks, both fixed at 2026-12-15 10:00.
// Environment passes both clocks to a run, while Open and Query use the server clock for their
// connections. Sql goes around the connection layer and runs its script directly on the file.
BusinessFixture::BusinessFixture()
    : FLocalClock(DateTime::FromParts(2026, 12, 15, 10, 0, 0)),
      FServerClock(DateTime::FromParts(2026, 12, 15, 10, 0, 0)) {}

TRunEnvironment BusinessFixture::Environment() const {
  return TRunEnvironment{FInstall.SettingsPath(), FLocalClock, FServerClock,
                         TRegionalSettings::Turkish()};
}

std::unique_ptr<db::Connection> BusinessFixture::Open(const std::string& ADatabase) const {
  auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), ADatabase), FServerClock);
  connection->Connect();
  return connection;
}

db::ResultSet BusinessFixture::Query(const std::string& ADatabase, const std::string& ASql) const {
  // The connection is a temporary that ends with this statement, so each call opens the database
  // anew.
  return Open(ADatabase)->Query(ASql);
}

void BusinessFixture::Sql(const std::string& ADatabase, const std::string& AScript) const {
  RunSql(FInstall.DbPath(ADatabase), AScript);
}

std::string BusinessFixture::FirstQueuedFrame(const std::string& ADatabase) const {
  const db::ResultSet row = Query(ADatabase, "SELECT * FROM tbQZNListe ORDER BY id");
  // Keeps an empty queue distinct from a row whose five values are all empty, which would read
  // "||||".
  if (row.Eof()) return "no row";
  return row.AsString("mesaj_grubu") + "|" + row.AsString("hemen_gonder") + "|" +
         row.AsString("sms_sayisi") + "|" + row.AsString("gonderme_baslangic") + "|" +
         row.AsString("gonderme_bitis");
}

}  // namespace nvq::test
