// The daily triggers' fixture: runs, marks and the queue as text.
#include "tests/support/daily_fixture.h"

#include <algorithm>

#include "dispatcher/sms_check.h"

namespace nvq::test {

// Runs the triggers in-process on the database firma1 and turns marks and queue rows into strings
// a test can compare. A test fills tables, calls Run, then reads Mark or Queue.
DailyFixture::DailyFixture() { FInstall.AddBusinessDb("firma1"); }

std::string DailyFixture::Run() {
  TRunEnvironment environment = Environment();
  // Taken afresh at each Run, so a test can change FRegional between two runs.
  environment.Regional = FRegional;
  TSMSCheck check(environment);
  return check.Execute();
}

void DailyFixture::ResetDailyMarks() {
  // Leaves alisveris_sonrasi alone, so the purchase mark survives the reset.
  Sql("firma1", "UPDATE tbQZNSonKontrol SET ozel_gunler = NULL, taksit_hatirlatma = NULL, "
                "gecikmis_odeme = NULL;");
}

std::string DailyFixture::Mark(const std::string& AColumn) {
  return Query("firma1", "SELECT * FROM tbQZNSonKontrol").AsString(AColumn);
}

std::vector<std::string> DailyFixture::Queue(const std::string& ADatabase) {
  std::vector<std::string> rows;
  for (db::ResultSet r = Query(ADatabase, "SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
    rows.push_back(r.AsString("mesaj_grubu") + "|" + r.AsString("gsm") + "|" + r.AsString("mesaj") +
                   "|" + r.AsString("hemen_gonder") + "|" + r.AsString("gonderme_baslangic") + "|" +
                   r.AsString("gonderme_bitis"));
  return rows;
}

std::vector<std::string> DailyFixture::SortedQueue(const std::string& ADatabase) {
  std::vector<std::string> rows = Queue(ADatabase);
  // Compares whole lines as text, so group "10" comes before group "2".
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace nvq::test
