// The after-purchase trigger through a whole trigger run: settings and their defaults, the
// bands, the since mark, both send modes, the sent records and the failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "dispatcher/sms_check.h"
#include "tests/support/business_fixture.h"
#include "tests/support/sabotage_case.h"

namespace nvq::test {
namespace {

class Purchases : public BusinessFixture {
 protected:
  Purchases() {
    FInstall.AddBusinessDb("firma1");
    Sql("firma1",
        "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
        "(1, 'Şükrü', 'Güneş', '0532 123 45 67'), (2, 'İpek', 'Çağlar', '(532) 765-43-21'), "
        "(3, 'Can', 'Öz', '12345'), (4, 'Ece', 'Ak', NULL);");
  }

  // The purchase mark the run starts from and the trigger's settings row (SQL values); the
  // look-back before the mark is 0 minutes unless AGrace says otherwise ("NULL": 60).
  void Setup(const std::string& since, const std::string& settingsValues,
             const std::string& AGrace = "0") {
    Sql("firma1", "DELETE FROM tbQZNSonKontrol; DELETE FROM tbQZNAlisVeris;"
                  "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, "
                  "gecikmis_odeme) VALUES ('" + since + "', '2026-12-15', '2026-12-15', '2026-12-15');"
                  "INSERT INTO tbQZNAlisVeris (aktif, adet_max, adet_min, tutar_max, tutar_min, mesaj, "
                  "Dakika, gonderme_tipi, saat, geri_bakis_dakika) VALUES (" + settingsValues + ", " +
                  AGrace + ");");
  }
  void Purchase(int id, int customer, const std::string& recorded, const std::string& amount = "100",
                const std::string& quantity = "1") {
    Sql("firma1", "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
                  "lToplamMiktar) VALUES (" + std::to_string(id) + ", " + std::to_string(customer) +
                  ", '" + recorded + "', " + amount + ", " + quantity + ");");
  }
  std::string Run() {
    TSMSCheck check(Environment());
    return check.Execute();
  }
  // "gsm|mesaj|start|end" of every queued row, in id order.
  std::vector<std::string> Queue() {
    std::vector<std::string> rows;
    for (db::ResultSet r = Query("firma1", "SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      rows.push_back(r.AsString("gsm") + "|" + r.AsString("mesaj") + "|" +
                     r.AsString("gonderme_baslangic") + "|" + r.AsString("gonderme_bitis"));
    return rows;
  }
  std::vector<int64_t> SentRecords() {
    std::vector<int64_t> ids;
    for (db::ResultSet r = Query("firma1", "SELECT AlisVerisId FROM tbQZNAlisverisGonderilen ORDER BY id");
         !r.Eof(); r.Next())
      ids.push_back(r.AsInteger("AlisVerisId"));
    return ids;
  }
  std::string PurchaseMark() {
    return Query("firma1", "SELECT * FROM tbQZNSonKontrol").AsString("alisveris_sonrasi");
  }
};

constexpr const char* kSince = "2026-12-15 09:00:00.000";
constexpr const char* kRelative = "1, NULL, NULL, NULL, NULL, 'Sayın {{MusteriAdi}} {{MusteriSoyadi}}', 30, 0, NULL";

TEST_F(Purchases, QueuesOneMessagePerNewPurchaseWithARelativeWindow) {
  Setup(kSince, kRelative);
  FServerClock.Set(DateTime::FromParts(2026, 12, 15, 14, 30, 0, 5));
  Purchase(10, 1, "2026-12-15 14:10:00.000");
  Purchase(11, 2, "2026-12-15 09:00:00.010");  // 10 ms after since
  Purchase(12, 1, "2026-12-15 09:00:00.000");  // exactly at since: not new
  Purchase(13, 3, "2026-12-15 10:00:00.000");  // unusable number
  Purchase(14, 4, "2026-12-15 10:00:00.000");  // no number at all
  EXPECT_EQ(Run(), "");
  const std::vector<std::string> expected = {
      "05321234567|Sayın Şükrü Güneş|2026-12-15 14:40:00.000|2026-12-16 14:40:00.000",
      "5327654321|Sayın İpek Çağlar|2026-12-15 09:30:00.010|2026-12-16 09:30:00.010"};
  std::vector<std::string> queue = Queue();
  std::sort(queue.begin(), queue.end());
  EXPECT_EQ(queue, expected);
  std::vector<int64_t> sent = SentRecords();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<int64_t>{10, 11}));
  EXPECT_EQ(PurchaseMark(), "2026-12-15 14:30:00.005");
  db::ResultSet row = Query("firma1", "SELECT * FROM tbQZNListe");
  EXPECT_EQ(row.AsInteger("mesaj_grubu"), 8);
  EXPECT_EQ(row.AsInteger("hemen_gonder"), 1);
  EXPECT_EQ(row.AsInteger("sms_sayisi"), 1);

  // Moving the mark back never messages a purchase twice; only 12, now after since, is new.
  Setup("2026-01-01 00:00:00.000", kRelative);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue().size(), 3u);
  sent = SentRecords();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<int64_t>{10, 11, 12}));
}

TEST_F(Purchases, SettingsDecideWhetherAndWhatIsQueued) {
  struct Case {
    const char* settings;
    std::vector<int64_t> messaged;
  };
  // Purchases: 20 amount 10.25 qty 1; 21 amount 11.50 qty 5; 22 amount 500 qty 2.
  const Case cases[] = {
      {"0, NULL, NULL, NULL, NULL, 'm', NULL, 0, NULL", {}},
      {"2, NULL, NULL, NULL, NULL, 'm', NULL, 0, NULL", {}},
      {"NULL, NULL, NULL, NULL, NULL, 'm', NULL, 0, NULL", {}},
      {"1, NULL, NULL, NULL, NULL, 'm', NULL, 0, NULL", {20, 21, 22}},
      // 10.50 rounds to 10 (half to even), so 10.25 passes; 11.50 as a maximum rounds to 12.
      {"1, NULL, NULL, 11.50, 10.50, 'm', NULL, 0, NULL", {20, 21}},
      {"1, NULL, NULL, NULL, 11.50, 'm', NULL, 0, NULL", {22}},
      // Quantity bounds are inclusive.
      {"1, 2, 2, NULL, NULL, 'm', NULL, 0, NULL", {22}},
      {"1, 5, 1, NULL, NULL, 'm', NULL, 0, NULL", {20, 21, 22}},
  };
  for (const Case& c : cases) {
    Sql("firma1", "DELETE FROM tbAlisVeris; DELETE FROM tbQZNListe; DELETE FROM tbQZNAlisverisGonderilen;");
    Setup(kSince, c.settings);
    Purchase(20, 1, "2026-12-15 09:10:00.000", "10.25", "1");
    Purchase(21, 1, "2026-12-15 09:10:00.000", "11.50", "5");
    Purchase(22, 1, "2026-12-15 09:10:00.000", "500", "2");
    EXPECT_EQ(Run(), "") << c.settings;
    std::vector<int64_t> sent = SentRecords();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, c.messaged) << c.settings;
    EXPECT_EQ(Queue().size(), c.messaged.size()) << c.settings;
  }
}

TEST_F(Purchases, FixedModeWorksOnlyInTheRunAfterTheConfiguredMinute) {
  const char* fixed = "1, NULL, NULL, NULL, NULL, 'm', 30, 1, '1899-12-30 20:00:00.000'";
  struct Case {
    const char* since;
    size_t queued;
  };
  for (const Case c : {Case{"2026-12-14 20:00:59.990", 1}, Case{"2026-12-14 20:01:00.000", 0},
                       Case{"2026-12-14 19:59:59.999", 0}}) {
    Sql("firma1", "DELETE FROM tbAlisVeris; DELETE FROM tbQZNListe; DELETE FROM tbQZNAlisverisGonderilen;");
    Setup(c.since, fixed);
    Purchase(30, 1, "2026-12-15 08:00:00.000");
    EXPECT_EQ(Run(), "") << c.since;
    const std::vector<std::string> queue = Queue();
    ASSERT_EQ(queue.size(), c.queued) << c.since;
    // The window opens at since, whatever Dakika says.
    if (c.queued) {
      EXPECT_EQ(queue[0], "05321234567|m|" + std::string(c.since) + "|2026-12-15" + (c.since + 10));
    }
  }
}

class PurchaseErrors : public Purchases, public ::testing::WithParamInterface<SabotageCase> {};

// Purchases that could not be examined are examined again: nothing is queued, the mark stays.
TEST_P(PurchaseErrors, EndTheCallAndHoldTheMark) {
  const SabotageCase& c = GetParam();
  FInstall.AddBusinessDb("firma2");
  Setup(kSince, kRelative);
  Purchase(40, 1, "2026-12-15 09:10:00.000");
  Sql("firma1", c.sabotage);
  const std::string result = Run();
  EXPECT_NE(result.find(c.expectedText), std::string::npos) << result;
  EXPECT_EQ(PurchaseMark(), kSince);
  EXPECT_TRUE(SentRecords().empty());
  EXPECT_TRUE(Queue().empty());
  // The next database of the run is still served.
  EXPECT_EQ(Query("firma2", "SELECT * FROM tbQZNSonKontrol").RowCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Sabotage, PurchaseErrors,
    ::testing::Values(
        SabotageCase{"settings_column", "ALTER TABLE tbQZNAlisVeris DROP COLUMN Dakika;", "Dakika"},
        SabotageCase{"erp_column", "ALTER TABLE tbMusteri RENAME COLUMN sGSM TO sCepTel;", "sGSM"},
        // An amount beyond what the program can hold is a clear error, not a wrapped bound.
        SabotageCase{"amount_out_of_range",
                     "UPDATE tbQZNAlisVeris SET tutar_max = 1000000000000000;", "tutar_max"}),
    SabotageName);

// A purchase whose message or sent record is refused (no INSERT right, a lock, an overflowing
// key) leaves neither behind, is taken up again by every later run until it succeeds, and
// never holds back the mark, so the purchases after it go out at once.
TEST_F(Purchases, AFailedUnitLeavesNoTraceAndIsRetriedWithoutHoldingTheMark) {
  FInstall.AddBusinessDb("firma2");
  Setup(kSince, kRelative);
  Purchase(50, 1, "2026-12-15 09:10:00.000");
  Purchase(51, 2, "2026-12-15 09:20:00.000");
  Purchase(52, 1, "2026-12-15 09:30:00.000");
  struct Sabotage {
    const char* table;
    const char* condition;
  };
  for (const Sabotage sabotage : {Sabotage{"tbQZNAlisverisGonderilen", "NEW.AlisVerisId = 51"},
                                  Sabotage{"tbQZNListe", "NEW.gsm = '5327654321'"}}) {
    SCOPED_TRACE(sabotage.table);
    Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNAlisverisGonderilen;"
                  "DELETE FROM tbQZNIsaretler;"
                  "UPDATE tbQZNSonKontrol SET alisveris_sonrasi = '" + std::string(kSince) + "';"
                  "CREATE TRIGGER reddet BEFORE INSERT ON " + sabotage.table + " WHEN " +
                  sabotage.condition + " BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;");
    for (int run = 1; run <= 3; ++run) {
      const std::string result = Run();
      EXPECT_NE(result.find("Alışveriş 51: "), std::string::npos) << result;
      EXPECT_NE(result.find("reddedildi"), std::string::npos) << result;
      std::vector<int64_t> sent = SentRecords();
      std::sort(sent.begin(), sent.end());
      EXPECT_EQ(sent, (std::vector<int64_t>{50, 52}));
      EXPECT_EQ(Queue().size(), 2u);
      EXPECT_EQ(PurchaseMark(), "2026-12-15 10:00:00.000");
      EXPECT_EQ(Query("firma1", "SELECT deger FROM tbQZNIsaretler WHERE isaret = "
                                "'alisveris_tekrar'").AsString("deger"),
                "2026-12-15 09:20:00.000");
    }
    Sql("firma1", "DROP TRIGGER reddet;");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Queue().size(), 3u);
    EXPECT_EQ(SentRecords().size(), 3u);
    EXPECT_TRUE(Query("firma1", "SELECT deger FROM tbQZNIsaretler WHERE isaret = 'alisveris_tekrar'")
                    .IsNull("deger"));
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Queue().size(), 3u);
  }
}

// In fixed mode a failed unit does not hold the mark on the configured minute, so the
// trigger does not fire again at every later run.
TEST_F(Purchases, AFailedUnitInFixedModeDoesNotMakeTheTriggerFireAgain) {
  Setup("2026-12-15 08:00:30.000", "1, NULL, NULL, NULL, NULL, 'm', 0, 1, '1899-12-30 08:00:00.000'");
  Purchase(60, 1, "2026-12-15 09:10:00.000");
  Purchase(61, 2, "2026-12-15 09:20:00.000");
  Sql("firma1", "CREATE TRIGGER reddet BEFORE INSERT ON tbQZNListe WHEN NEW.gsm = '5327654321' "
                "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;");
  EXPECT_NE(Run().find("reddedildi"), std::string::npos);
  EXPECT_EQ(Queue().size(), 1u);
  EXPECT_EQ(PurchaseMark(), "2026-12-15 10:00:00.000");
  Purchase(62, 1, "2026-12-15 10:30:00.000");
  FServerClock.Set(DateTime::FromParts(2026, 12, 15, 11, 0, 0));
  EXPECT_EQ(Run(), "");  // 10:00 is not the configured minute: the trigger stays quiet
  EXPECT_EQ(Queue().size(), 1u);
}

// A sale recorded after the run read the server's clock is the next run's, not skipped.
TEST_F(Purchases, ASaleRecordedDuringTheRunIsTakenByTheNextRun) {
  Setup(kSince, kRelative);
  Purchase(70, 1, "2026-12-15 09:10:00.000");
  Purchase(71, 2, "2026-12-15 10:00:00.500");  // after the server's now as this run reads it
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(SentRecords(), (std::vector<int64_t>{70}));
  FServerClock.Set(DateTime::FromParts(2026, 12, 15, 10, 1, 0));
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(SentRecords(), (std::vector<int64_t>{70, 71}));
}

// Each run looks back the grace window before the mark: a sale stamped before the mark but
// seen only now (its transaction was open at the previous run, its writer's clock behind the
// server's) is found, once; under a mark ahead of the server's clock (set while that clock was
// ahead) the window hangs from the clock, and the mark does not move back.
TEST_F(Purchases, LooksBackTheGraceWindowAndNeverMovesTheMarkBack) {
  struct Case {
    const char* name;
    std::string grace, mark;
    DateTime server;
    std::vector<int64_t> found;
    const char* markAfter;
  } cases[] = {
      {"60 minutes by default", "NULL", "2026-12-15 10:00:00.000",
       DateTime::FromParts(2026, 12, 15, 10, 5), {81, 82, 83}, "2026-12-15 10:05:00.000"},
      {"a set grace", "10", "2026-12-15 10:00:00.000", DateTime::FromParts(2026, 12, 15, 10, 5),
       {82, 83}, "2026-12-15 10:05:00.000"},
      {"mark ahead of the server", "NULL", "2026-12-15 11:00:00.000",
       DateTime::FromParts(2026, 12, 15, 10, 5), {81, 82, 83}, "2026-12-15 11:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("firma1", "DELETE FROM tbAlisVeris; DELETE FROM tbQZNListe; DELETE FROM tbQZNAlisverisGonderilen;");
    Setup(c.mark, kRelative, c.grace);
    Purchase(80, 1, "2026-12-15 08:59:00.000");  // before any window
    Purchase(81, 1, "2026-12-15 09:10:00.000");
    Purchase(82, 2, "2026-12-15 09:55:00.000");
    Purchase(83, 2, "2026-12-15 10:04:00.000");
    Purchase(84, 1, "2026-12-15 10:06:00.000");  // after the server's now: the next run's
    FServerClock.Set(c.server);
    EXPECT_EQ(Run(), "");
    std::vector<int64_t> sent = SentRecords();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, c.found);
    EXPECT_EQ(PurchaseMark(), c.markAfter);
    // The next run finds the newer sale, and none of these a second time.
    FServerClock.Set(DateTime::FromParts(2026, 12, 15, 10, 7));
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(SentRecords().size(), c.found.size() + 1);
    EXPECT_EQ(Queue().size(), c.found.size() + 1);
  }
  // The very first run has no earlier run to have missed a sale: it does not look back.
  Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNAlisverisGonderilen;"
                "UPDATE tbQZNSonKontrol SET alisveris_sonrasi = NULL;");
  FServerClock.Set(DateTime::FromParts(2026, 12, 15, 10, 7));
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(SentRecords().empty());
  EXPECT_EQ(PurchaseMark(), "2026-12-15 10:07:00.000");
}

// A template naming a placeholder the trigger does not fill (written by another tool) is
// named in the run log; nothing is queued and the marks stay, so the purchases go out once the
// template is corrected. An empty template is held the same way.
TEST_F(Purchases, ATemplateTheTriggerCannotFillHoldsThePurchasesBack) {
  struct Case {
    const char* mesaj;  // SQL literal
    const char* why;
  } cases[] = {
      {"'{{MusteriAdi}}, {{Tarih}} tarihli {{Tutar}} alışverişiniz'",
       "'mesaj' şablonundaki {{Tarih}}, {{Tutar}} bu şablonda doldurulmaz (doldurulanlar: "
       "{{MusteriAdi}}, {{MusteriSoyadi}})"},
      {"' '", "'mesaj' şablonu boş"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesaj);
    Sql("firma1", "DELETE FROM tbAlisVeris; DELETE FROM tbQZNListe; DELETE FROM tbQZNAlisverisGonderilen;");
    Setup(kSince, std::string("1, NULL, NULL, NULL, NULL, ") + c.mesaj + ", 0, 0, NULL");
    Purchase(90, 1, "2026-12-15 09:10:00.000");
    TSMSCheck check(Environment());
    EXPECT_EQ(check.Execute(), "");
    ASSERT_EQ(check.Notes().size(), 1u);
    EXPECT_EQ(check.Notes()[0].rfind("firma1: Alışveriş sonrası mesajlar: " + std::string(c.why), 0), 0u)
        << check.Notes()[0];
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(PurchaseMark(), kSince);
    Sql("firma1", "UPDATE tbQZNAlisVeris SET mesaj = 'Sayın {{MusteriAdi}}';");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Queue().size(), 1u);
  }
}

}  // namespace
}  // namespace nvq::test
