// What the three daily triggers share through the trigger run: a day's messages and its mark
// commit together, a failure leaves nothing and the next run of the day does it again whole,
// one trigger's failure leaves the others and the next database running, and a run that
// crosses midnight neither skips nor repeats a day (in-process and with the real program).
#include <gtest/gtest.h>

#include "db/sqlite_connection.h"
#include "dispatcher/sms_check.h"
#include "tests/support/business_db.h"
#include "tests/support/daily_fixture.h"
#include "tests/support/gateway_sim_process.h"

namespace nvq::test {
namespace {

// Two recipients for each daily trigger on 2026-12-15: greetings (birthday), installment
// reminders (due 2026-12-14) and late-payment reminders (due 2026-12-10).
constexpr const char* kTwoOfEach =
    "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, dogum_gunu_saat, dogum_gunu_mesaj) "
    "VALUES (1, '1899-12-30 09:30:00.000', 'İyi ki doğdun {{MusteriAdi}}');"
    "INSERT INTO tbQZNTaksit (aktif, saat, kalan_gun, mesaj) VALUES (1, NULL, 1, 'T {{Tutar}}');"
    "INSERT INTO tbQZNGecikmisOdeme (aktif, geciken_gun, mesaj) VALUES (1, 5, 'G {{Tutar}}');"
    "INSERT INTO tbMusteri (nMusteriID, lKodu, sAdi, sSoyadi, sGSM, dteDogumTarihi) VALUES "
    "(1, 1, 'Ali', 'Ak', '05321000001', '1980-12-15 00:00:00.000'),"
    "(2, 2, 'Can', 'Öz', '05321000002', '1981-12-15 00:00:00.000');"
    "INSERT INTO tbKasiyer (sKasiyerRumuzu) VALUES ('K');"
    "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sKasiyerRumuzu, dteFaturaTarihi) VALUES "
    "(1, 1, 'K', '2026-11-01 00:00:00.000'), (2, 2, 'K', '2026-11-01 00:00:00.000');"
    "INSERT INTO tbTaksit (nAlisverisID, dteTarihi, lTutari) VALUES "
    "(1, '2026-12-14 00:00:00.000', 11), (2, '2026-12-14 00:00:00.000', 12),"
    "(1, '2026-12-10 00:00:00.000', 21), (2, '2026-12-10 00:00:00.000', 22);";

struct DailyCase {
  const char* mark;
  const char* label;
  int group;
};

void PrintTo(const DailyCase& c, std::ostream* os) { *os << c.mark; }

class DailyUnit : public DailyFixture, public ::testing::WithParamInterface<DailyCase> {
 protected:
  DailyUnit() {
    FServerClock.Set(DateTime::FromParts(2026, 12, 15, 10, 0, 0));
    Sql("firma1", kTwoOfEach);
  }
  int Queued(int AGroup) {
    return static_cast<int>(Query("firma1", "SELECT COUNT(*) AS n FROM tbQZNListe WHERE mesaj_grubu = " +
                                                std::to_string(AGroup)).AsInteger("n"));
  }
};

// The second message of the trigger is refused: the first, queued before it, does not stay,
// the mark stays due, and every later run of the day tries the whole day again until it works;
// then no message is queued twice.
TEST_P(DailyUnit, AFailureMidwayLeavesNothingAndTheNextRunOfTheDayDoesItWhole) {
  const DailyCase& c = GetParam();
  Sql("firma1", "CREATE TRIGGER reddet BEFORE INSERT ON tbQZNListe WHEN NEW.gsm = '05321000002' AND "
                "NEW.mesaj_grubu = " + std::to_string(c.group) +
                " BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;");
  for (int run = 0; run < 2; ++run) {
    FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 10 + run, 0));
    const std::string result = Run();
    EXPECT_NE(result.find(std::string(c.label) + ": "), std::string::npos) << result;
    EXPECT_NE(result.find("reddedildi"), std::string::npos) << result;
    EXPECT_EQ(Queued(c.group), 0);
    EXPECT_EQ(Mark(c.mark), "");
    // The other daily triggers are not held back by this one.
    EXPECT_EQ(Queue().size(), 4u);
  }
  Sql("firma1", "DROP TRIGGER reddet;");
  FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 13, 0));
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queued(c.group), 2);
  EXPECT_EQ(Mark(c.mark), "2026-12-15 00:00:00.000");
  FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 14, 0));
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Triggers, DailyUnit,
                         ::testing::Values(DailyCase{"ozel_gunler", "Özel günler", 4},
                                           DailyCase{"taksit_hatirlatma", "Taksit hatırlatma", 7},
                                           DailyCase{"gecikmis_odeme", "Gecikmiş ödeme", 9}));

struct BadInputCase {
  const char* name;
  const char* sabotage;
  const char* expectedText;
  const char* heldMarks;  // the marks that stay due
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class DailyErrors : public DailyFixture, public ::testing::WithParamInterface<BadInputCase> {};

// Bad settings or a broken ERP table stop only their own trigger: nothing of it is queued,
// its mark stays due, the error is the run's result, and the other triggers and the next
// database go on.
TEST_P(DailyErrors, StopOnlyTheirOwnTrigger) {
  const BadInputCase& c = GetParam();
  FServerClock.Set(DateTime::FromParts(2026, 12, 15, 10, 0, 0));
  FInstall.AddBusinessDb("firma2");
  for (const char* db : {"firma1", "firma2"}) Sql(db, kTwoOfEach);
  Sql("firma1", c.sabotage);
  const std::string result = Run();
  EXPECT_NE(result.find(c.expectedText), std::string::npos) << result;
  size_t others = 0;
  for (const char* mark : {"ozel_gunler", "taksit_hatirlatma", "gecikmis_odeme"})
    if (std::string(c.heldMarks).find(mark) != std::string::npos) {
      EXPECT_EQ(Mark(mark), "") << mark;
    } else {
      EXPECT_EQ(Mark(mark), "2026-12-15 00:00:00.000") << mark;
      others += 2;
    }
  EXPECT_EQ(Queue().size(), others);
  EXPECT_EQ(Queue("firma2").size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Sabotage, DailyErrors,
    ::testing::Values(
        BadInputCase{"greeting_settings_column", "ALTER TABLE tbQZNOzelGun DROP COLUMN dogum_gunu_mesaj;",
                     "dogum_gunu_mesaj", "ozel_gunler"},
        BadInputCase{"greeting_switch_not_a_number", "UPDATE tbQZNOzelGun SET dogum_gunu_gonder = 'evet';",
                     "evet", "ozel_gunler"},
        BadInputCase{"child_table_missing", "UPDATE tbQZNOzelGun SET cocuk_dogum_gunu_gonder = 1, cocuk_dogum_gunu_mesaj = 'x';"
                     "DROP TABLE tbMusteriCocugu;", "tbMusteriCocugu", "ozel_gunler"},
        BadInputCase{"installment_day_count", "UPDATE tbQZNTaksit SET kalan_gun = 1000000;",
                     "kalan_gun değeri geçersiz", "taksit_hatirlatma"},
        BadInputCase{"installment_settings_column", "ALTER TABLE tbQZNTaksit DROP COLUMN saat;",
                     "saat", "taksit_hatirlatma"},
        BadInputCase{"payment_table_column", "ALTER TABLE tbOdeme RENAME COLUMN lOdemeTutar TO lTutar;",
                     "lOdemeTutar", "taksit_hatirlatma gecikmis_odeme"},
        BadInputCase{"late_day_count", "UPDATE tbQZNGecikmisOdeme SET geciken_gun = -40000;",
                     "geciken_gun değeri geçersiz", "gecikmis_odeme"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// A clock that shows one moment at its first reading and another ever after.
class TMidnightClock final : public Clock {
 public:
  TMidnightClock(DateTime ABefore, DateTime AAfter) : FBefore(ABefore), FAfter(AAfter) {}
  DateTime Now() const override { return FReadings++ == 0 ? FBefore : FAfter; }

 private:
  DateTime FBefore, FAfter;
  mutable int FReadings = 0;
};

class DailyMidnight : public DailyFixture {};

// The greetings trigger works for the day its mark records even when midnight passes while it
// runs: the day after's greetings are left to the day after's run, never sent twice.
TEST_F(DailyMidnight, ARunCrossingMidnightGreetsTheDayItsMarkRecords) {
  Sql("firma1", "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, dogum_gunu_mesaj) VALUES (1, '{{MusteriAdi}}');"
                "INSERT INTO tbMusteri (sAdi, sGSM, dteDogumTarihi) VALUES "
                "('Onbeş', '05321000001', '1980-12-15 00:00:00.000'),"
                "('Onaltı', '05321000002', '1980-12-16 00:00:00.000');");
  const TMidnightClock clock(DateTime::FromParts(2026, 12, 15, 23, 59, 59, 999),
                             DateTime::FromParts(2026, 12, 16, 0, 0, 0, 1));
  const TRunEnvironment crossing{FInstall.SettingsPath(), clock, FServerClock, FRegional};
  EXPECT_EQ(TSMSCheck(crossing).Execute(), "");
  EXPECT_EQ(Mark("ozel_gunler"), "2026-12-15 00:00:00.000");
  FLocalClock.Set(DateTime::FromParts(2026, 12, 16, 0, 5));
  EXPECT_EQ(Run(), "");
  std::vector<std::string> texts;
  for (const std::string& row : Queue()) texts.push_back(row.substr(0, row.find('|', 15)));
  EXPECT_EQ(texts, (std::vector<std::string>{"4|05321000001|Onbeş", "4|05321000002|Onaltı"}));
}

// The real program, started just before and just after midnight: the day after's greeting is
// queued by the 00:01 run, with its window at the configured 09:30, and goes out only with the
// first run from 09:30 on; the day's own greeting, whose window is open, goes at once.
TEST(DailyProgram, AGreetingQueuedAfterMidnightWaitsForItsWindow) {
  PostillaInstall install;
  GatewaySimProcess sim;
  install.UseGateway(sim.HostPort());
  install.AddBusinessDb("firma1");
  RunSql(install.DbPath("firma1"),
         "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, dogum_gunu_saat, dogum_gunu_mesaj) "
         "VALUES (1, '1899-12-30 09:30:00.000', 'İyi ki doğdun {{MusteriAdi}}');"
         "INSERT INTO tbMusteri (sAdi, sGSM, dteDogumTarihi) VALUES "
         "('Onbeş', '0532 100 00 01', '1980-12-15 00:00:00.000'),"
         "('Onaltı', '0532 100 00 02', '1980-12-16 00:00:00.000');");
  ASSERT_EQ(install.Run("2026-12-15 23:59:00").ExitCode, 0);
  ASSERT_EQ(install.Run("2026-12-16 00:01:00").ExitCode, 0);
  EXPECT_EQ(install.LogText(), "\r\n");

  FixedClock serverClock(DateTime{});
  auto connection = db::MakeConnection(db::SqliteSettings(install.DataFolder(), "firma1"), serverClock);
  connection->Connect();
  db::ResultSet rows = connection->Query("SELECT * FROM tbQZNListe ORDER BY id");
  ASSERT_EQ(rows.RowCount(), 2u);
  EXPECT_EQ(rows.AsString("mesaj"), "İyi ki doğdun Onbeş");
  rows.Next();
  EXPECT_EQ(rows.AsString("mesaj"), "İyi ki doğdun Onaltı");
  EXPECT_EQ(rows.AsString("gsm"), "05321000002");
  EXPECT_EQ(rows.AsInteger("mesaj_grubu"), 4);
  EXPECT_EQ(rows.AsInteger("hemen_gonder"), 0);
  EXPECT_EQ(rows.AsString("kayit_tarihi").substr(0, 16), "2026-12-16 00:01");
  EXPECT_EQ(rows.AsString("gonderme_baslangic"), "2026-12-16 09:30:00.000");
  EXPECT_EQ(rows.AsString("gonderme_bitis"), "2026-12-17 09:30:00.000");
  EXPECT_EQ(connection->Query("SELECT * FROM tbQZNSonKontrol").AsString("ozel_gunler"),
            "2026-12-16 00:00:00.000");

  auto states = [&]() {
    std::vector<int64_t> durum;
    for (db::ResultSet r = connection->Query("SELECT durum FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      durum.push_back(r.AsInteger("durum"));
    return durum;
  };
  EXPECT_EQ(states(), (std::vector<int64_t>{3, 0}));
  ASSERT_EQ(install.Run("2026-12-16 09:29:00").ExitCode, 0);
  EXPECT_EQ(states(), (std::vector<int64_t>{3, 0}));
  ASSERT_EQ(install.Run("2026-12-16 09:30:00").ExitCode, 0);
  EXPECT_EQ(install.LogText(), "\r\n");
  EXPECT_EQ(states(), (std::vector<int64_t>{3, 3}));
  const SimState state = sim.State();
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages[1].text, "İyi ki doğdun Onaltı");
}

}  // namespace
}  // namespace nvq::test
