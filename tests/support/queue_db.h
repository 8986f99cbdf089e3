// QueueDatabase: a business database file with the system's tables in a temporary folder,
// an open connection to it and the few queue operations the gateway suites need.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "platform/clock.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {

struct QueueRow {
  int64_t id = 0;
  int durum = 0;
  std::optional<int64_t> raporId;
  std::optional<std::string> aciklama;
  std::optional<DateTime> gondermeTarihi;
};

class QueueDatabase {
 public:
  QueueDatabase();

  db::Connection& Connection() { return *FConnection; }
  const std::string& Folder() const { return FFolder.Path(); }
  // Queues a row (hemen_gonder 1 unless a window start is given); returns its id.
  int64_t Add(const std::string& AGsm, const std::string& AMesaj, DateTime AKayitTarihi,
              int ADurum = 0, std::optional<int64_t> ARaporId = std::nullopt,
              std::optional<DateTime> AGondermeBaslangic = std::nullopt,
              std::optional<DateTime> AGondermeBitis = std::nullopt, int AHemenGonder = -1);
  // Every row by id.
  std::vector<QueueRow> Rows();
  QueueRow Row(int64_t AId);
  // SQLite's plan for ASql (the details of EXPLAIN QUERY PLAN, a line each).
  std::string QueryPlan(const std::string& ASql, const db::Params& AParams);

 private:
  TempFolder FFolder;
  FixedClock FServerClock;
  std::unique_ptr<db::Connection> FConnection;
};

}  // namespace nvq::test
