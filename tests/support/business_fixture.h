// BusinessFixture: a trigger or delivery run in-process against a PostillaInstall's
// databases, with the local and the server clock fixed by the test, and small readers of
// the business databases' tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/connection.h"
#include "dispatcher/run_environment.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {

class BusinessFixture : public ::testing::Test {
 protected:
  BusinessFixture();

  TRunEnvironment Environment() const;
  // A connected connection to the named business (or control) database.
  std::unique_ptr<db::Connection> Open(const std::string& ADatabase) const;
  db::ResultSet Query(const std::string& ADatabase, const std::string& ASql) const;
  void Sql(const std::string& ADatabase, const std::string& AScript) const;
  // "mesaj_grubu|hemen_gonder|sms_sayisi|gonderme_baslangic|gonderme_bitis" of the first row
  // of the database's queue: what a trigger says about a message besides number and text.
  std::string FirstQueuedFrame(const std::string& ADatabase) const;

  PostillaInstall FInstall;
  FixedClock FLocalClock;
  FixedClock FServerClock;
};

}  // namespace nvq::test
