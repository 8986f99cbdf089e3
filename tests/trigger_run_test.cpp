// The trigger run in-process: marks of tbQZNSonKontrol, the walk over business databases,
// the error record and the queue writer.
#include <gtest/gtest.h>

#include "queue/queue_writer.h"
#include "dispatcher/sms_check.h"
#include "tests/support/business_fixture.h"

namespace nvq::test {
namespace {

class TriggerRun : public BusinessFixture {
 protected:
  // Each call builds a new TSMSCheck, so a second run in the same test knows of the first only
  // through what the databases hold.
  std::string Execute() {
    TSMSCheck check(Environment());
    return check.Execute();
  }
  // Reads the first mark row. "no row" stands for an empty table, which lets a test tell a
  // database the run passed over from one it visited.
  std::string Mark(const std::string& db, const std::string& column) {
    db::ResultSet marks = Query(db, "SELECT * FROM tbQZNSonKontrol");
    return marks.Eof() ? "no row" : marks.AsString(column);
  }
};

TEST_F(TriggerRun, FirstRunCreatesTheMarkRowAndRunsEveryDailyTrigger) {
  FInstall.AddBusinessDb("firma1");
  // The purchase mark must match this time to the millisecond, while the daily marks hold midnight
  // of their day.
  FServerClock.Set(DateTime::FromParts(2026, 12, 15, 9, 58, 30, 125));  // server clock differs
  EXPECT_EQ(Execute(), "");
  db::ResultSet marks = Query("firma1", "SELECT * FROM tbQZNSonKontrol");
  ASSERT_EQ(marks.RowCount(), 1u);
  EXPECT_EQ(marks.AsString("alisveris_sonrasi"), "2026-12-15 09:58:30.125");
  for (const char* daily : {"ozel_gunler", "taksit_hatirlatma", "gecikmis_odeme"})
    EXPECT_EQ(marks.AsString(daily), "2026-12-15 00:00:00.000") << daily;
}

TEST_F(TriggerRun, DailyMarksFollowTheLocalDate) {
  struct Case {
    const char* before;
    DateTime now;
    const char* after;
  };
  // The last case shows that dates are compared, not elapsed time: from 18:30 on the 14th to 08:00
  // on the 15th is only 13.5 hours, yet the daily triggers run and the mark becomes midnight of
  // the 15th.
  const Case cases[] = {
      // Second run of the same day: the daily triggers are skipped.
      {"2026-12-15 00:00:00.000", DateTime::FromParts(2026, 12, 15, 23, 59), "2026-12-15 00:00:00.000"},
      // Just after midnight they run again.
      {"2026-12-15 00:00:00.000", DateTime::FromParts(2026, 12, 16, 0, 1), "2026-12-16 00:00:00.000"},
      // A mark in the future (clock set back) holds them off until its day has passed.
      {"2026-12-20 00:00:00.000", DateTime::FromParts(2026, 12, 16, 8, 0), "2026-12-20 00:00:00.000"},
      {"2026-12-14 18:30:00.000", DateTime::FromParts(2026, 12, 15, 8, 0), "2026-12-15 00:00:00.000"},
  };
  FInstall.AddBusinessDb("firma1");
  for (const Case& c : cases) {
    // All cases share one database, so the old mark row is deleted first. The three daily marks
    // get the same starting value and must all end alike.
    Sql("firma1", std::string("DELETE FROM tbQZNSonKontrol; INSERT INTO tbQZNSonKontrol "
                              "(alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme) "
                              "VALUES ('2026-12-15 09:00:00.000', '") +
                  c.before + "', '" + c.before + "', '" + c.before + "');");
    // Only the local clock moves between cases, so the change in the marks can come from nothing
    // else.
    FLocalClock.Set(c.now);
    EXPECT_EQ(Execute(), "");
    for (const char* daily : {"ozel_gunler", "taksit_hatirlatma", "gecikmis_odeme"})
      EXPECT_EQ(Mark("firma1", daily), c.after) << c.before << " " << c.now.ToIso() << " " << daily;
  }
}

TEST_F(TriggerRun, VisitsOnlyActiveRowsAndRecordsFailuresWithoutStopping) {
  FInstall.AddBusinessDb("firma1");
  FInstall.AddBusinessDb("pasif0", "0");
  FInstall.AddBusinessDb("pasifnull", "NULL");
  // A negative aktif counts as active; only the 0 and NULL rows are expected to be skipped.
  FInstall.AddBusinessDb("eksi", "-3");
  FInstall.AddBusinessDb("bozuk");
  // Two different failures: "bozuk" can be opened but lacks its mark table, while "yok" is only
  // registered in the control database and never set up. "firma2" is added after both, so its mark
  // proves that the walk went on.
  Sql("bozuk", "DROP TABLE tbQZNSonKontrol;");
  Sql("kontrol", "INSERT INTO tbQZNVeriTabani (aktif, sunucu, kullanici_adi, parola, veritabani) "
                 "VALUES (1, 'sqlite:data', 'u', 'p', 'yok');");
  FInstall.AddBusinessDb("firma2");

  const std::string result = Execute();
  // Each failure goes in front of the record, joined by ':'.
  const size_t missingTable = result.find("tbQZNSonKontrol");
  const size_t missingDb = result.find("yok");
  // Both texts must be found before their order means anything: npos is the largest size_t, so a
  // missing table name would let the comparison below pass.
  EXPECT_NE(missingTable, std::string::npos) << result;
  EXPECT_NE(missingDb, std::string::npos) << result;
  // "bozuk" fails before "yok", and the later failure stands first in the record.
  EXPECT_LT(missingDb, missingTable) << result;
  EXPECT_EQ(result.back(), ':') << result;
  for (const char* visited : {"firma1", "eksi", "firma2"}) EXPECT_NE(Mark(visited, "ozel_gunler"), "no row") << visited;
  for (const char* skipped : {"pasif0", "pasifnull"}) EXPECT_EQ(Mark(skipped, "ozel_gunler"), "no row") << skipped;
}

TEST_F(TriggerRun, MissingSettingsFileIsTheResult) {
  unlink(FInstall.SettingsPath().c_str());
  const std::string result = Execute();
  // rfind with position 0 matches only at the start, so this is a prefix test and the rest of the
  // message is left open.
  EXPECT_EQ(result.rfind("Veri tabanı bağlantısı yapılamadı: Ayar dosyası açılamadı", 0), 0u) << result;
}

TEST_F(TriggerRun, NoActiveDatabaseGivesAnEmptyResult) {
  FInstall.AddBusinessDb("pasif", "0");
  EXPECT_EQ(Execute(), "");
}

class QueueWriter : public BusinessFixture {};

TEST_F(QueueWriter, WritesEveryColumnWithTheLocalClock) {
  FInstall.AddBusinessDb("firma1");
  // The two clocks are years apart, so kayit_tarihi shows which of them stamped the row.
  FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 14, 10, 5, 250));
  FServerClock.Set(DateTime::FromParts(2030, 1, 1, 0, 0));
  auto connection = Open("firma1");
  const DateTime start = DateTime::FromParts(2026, 12, 15, 14, 40);
  db::TUnitOfWork unit;
  // The two rows share number, text and time window and differ in group, immediate flag and SMS
  // count. Both must be stored: equal messages are not merged.
  AddQueueRow(unit, FLocalClock, TMesajGrubu::mgAlisVeris, "05321234567", "Merhaba Şükrü", true,
              start, start.AddDays(1), 1);
  AddQueueRow(unit, FLocalClock, TMesajGrubu::mgDogumGunu, "05321234567", "Merhaba Şükrü", false,
              start, start.AddDays(1), 2);
  db::TUnitWriter writer(*connection, nullptr);
  // AddQueueRow got no connection, so the rows exist only in the unit until the writer takes it
  // over. The unit is moved from and must not be used again, and Flush has to come before the
  // query.
  writer.Add(std::move(unit));
  writer.Flush();

  // Ordering by id puts the purchase message first, which the checks below rely on.
  db::ResultSet rows = connection->Query("SELECT * FROM tbQZNListe ORDER BY id");
  ASSERT_EQ(rows.RowCount(), 2u);
  EXPECT_EQ(rows.AsInteger("mesaj_grubu"), 8);
  EXPECT_EQ(rows.AsString("mesaj"), "Merhaba Şükrü");
  EXPECT_EQ(rows.AsInteger("durum"), 0);
  // The columns expected to be NULL here and below are the ones a freshly queued row leaves open.
  EXPECT_TRUE(rows.IsNull("rapor_id"));
  EXPECT_TRUE(rows.IsNull("aciklama"));
  EXPECT_EQ(rows.AsInteger("hemen_gonder"), 1);
  EXPECT_EQ(rows.AsDateTime("gonderme_baslangic"), start);
  EXPECT_EQ(rows.AsDateTime("gonderme_bitis"), start.AddDays(1));
  EXPECT_EQ(rows.AsString("kayit_tarihi"), "2026-12-15 14:10:05.250");
  EXPECT_TRUE(rows.IsNull("gonderme_tarihi"));
  EXPECT_TRUE(rows.IsNull("originator"));
  EXPECT_TRUE(rows.IsNull("sms_tipi"));
  rows.Next();
  EXPECT_EQ(rows.AsInteger("mesaj_grubu"), 4);
  EXPECT_EQ(rows.AsInteger("hemen_gonder"), 0);
  EXPECT_EQ(rows.AsInteger("sms_sayisi"), 2);
}

}  // namespace
}  // namespace nvq::test
