// The prepaid-order trigger through a whole trigger run: which orders are selected, the text
// with the regional date and amount, the handled records, and what failures leave behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "dispatcher/sms_check.h"
#include "tests/support/business_fixture.h"
#include "tests/support/sabotage_case.h"

namespace nvq::test {
namespace {

constexpr const char* kTemplate = "Sayın {{MusteriAdi}} {{MusteriSoyadi}}, {{Tarih}} tarihli "
                                  "{{Tutar}} tutarlı siparişiniz onaylandı.";

class PrepaidOrders : public BusinessFixture {
 protected:
  PrepaidOrders() {
    FInstall.AddBusinessDb("firma1");
    // Daily marks of today: only the triggers that run every time are at work.
    Sql("firma1",
        "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, "
        "gecikmis_odeme) VALUES ('2026-12-15 09:00:00.000', '2026-12-15', '2026-12-15', "
        "'2026-12-15');"
        "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
        "(1, ' Şükrü ', 'Güneş\t', '0532 123 45 67'), (2, 'İpek', 'O''Neil', '(532) 765-43-21'),"
        "(3, 'Can', 'Öz', '12345'), (4, 'Ece', 'Ak', NULL);"
        "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteFaturaTarihi, dteKayitTarihi, "
        "lNetTutar) VALUES (100, 1, '2026-12-14 00:00:00.000', '2026-12-14 08:00:00.000', 1234.5),"
        "(101, 2, '2026-12-15 00:00:00.000', '2026-12-14 08:00:00.000', 0),"
        "(102, 3, '2026-12-15 00:00:00.000', '2026-12-14 08:00:00.000', 10),"
        "(103, 4, '2026-12-15 00:00:00.000', '2026-12-14 08:00:00.000', 10);");
    Settings("1, '" + std::string(kTemplate) + "'");
  }

  void Settings(const std::string& AValues) {
    Sql("firma1", "DELETE FROM tbQZNOnOdemeliSiparis; INSERT INTO tbQZNOnOdemeliSiparis "
                  "(aktif, mesaj) VALUES (" + AValues + ");");
  }
  // One order row: id, purchase, delivered flag, approval date and note as SQL values.
  void Order(int AId, int APurchase, const std::string& ATeslim, const std::string& AOnay,
             const std::string& AAciklama = "'1'") {
    Sql("firma1", "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, "
                  "dteOnayTarihi, sAciklama) VALUES (" + std::to_string(AId) + ", " +
                  std::to_string(APurchase) + ", " + ATeslim + ", " + AOnay + ", " + AAciklama + ");");
  }
  std::string Run(const TRegionalSettings& ARegional = TRegionalSettings::Turkish()) {
    TRunEnvironment environment = Environment();
    environment.Regional = ARegional;
    return TSMSCheck(environment).Execute();
  }
  // "gsm|mesaj" of every queued row, sorted.
  std::vector<std::string> Queue() {
    std::vector<std::string> rows;
    for (db::ResultSet r = Query("firma1", "SELECT * FROM tbQZNListe"); !r.Eof(); r.Next())
      rows.push_back(r.AsString("gsm") + "|" + r.AsString("mesaj"));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<int64_t> Handled() {
    std::vector<int64_t> ids;
    for (db::ResultSet r = Query("firma1", "SELECT SiparisId FROM tbQZNOnOdemeliSiparisGonderilen");
         !r.Eof(); r.Next())
      ids.push_back(r.AsInteger("SiparisId"));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

const char* const kSukru =
    "05321234567|Sayın Şükrü Güneş, 14.12.2026 tarihli 1.234,50TL tutarlı siparişiniz onaylandı.";

TEST_F(PrepaidOrders, MessagesApprovedUndeliveredPrepaidOrdersOfTodayAndYesterdayOnce) {
  struct Case {
    const char* name;
    const char* teslim;
    const char* onay;
    const char* aciklama;
    bool selected;
  };
  const Case cases[] = {
      {"approved today", "0", "'2026-12-15 00:00:00.000'", "'1'", true},
      {"approved today with a time", "0", "'2026-12-15 16:45:10.000'", "'1'", true},
      // After the day's last run: the next day's first run finds it.
      {"approved the last millisecond of yesterday", "0", "'2026-12-14 23:59:59.999'", "'1'", true},
      {"approved yesterday at midnight", "0", "'2026-12-14 00:00:00.000'", "'1'", true},
      {"approved two days ago", "0", "'2026-12-13 23:59:59.999'", "'1'", false},
      {"approved tomorrow", "0", "'2026-12-16 00:00:00.000'", "'1'", false},
      {"note x", "0", "'2026-12-15 00:00:00.000'", "'x'", false},
      {"note 12", "0", "'2026-12-15 00:00:00.000'", "'12'", false},
      {"no note", "0", "'2026-12-15 00:00:00.000'", "NULL", false},
      {"delivered", "1", "'2026-12-15 00:00:00.000'", "'1'", false},
      {"delivered flag unknown", "NULL", "'2026-12-15 00:00:00.000'", "'1'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("firma1", "DELETE FROM tbAlisverisSiparis; DELETE FROM tbQZNListe;"
                  "DELETE FROM tbQZNOnOdemeliSiparisGonderilen;");
    Order(1, 100, c.teslim, c.onay, c.aciklama);
    for (int run = 1; run <= 2; ++run) {
      EXPECT_EQ(Run(), "");
      EXPECT_EQ(Queue(), c.selected ? std::vector<std::string>{kSukru} : std::vector<std::string>{});
      EXPECT_EQ(Handled(), c.selected ? std::vector<int64_t>{1} : std::vector<int64_t>{});
    }
  }
}

TEST_F(PrepaidOrders, QueuesForTodayAndRecordsOrdersWithUnusableNumbersUnmessaged) {
  FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 23, 59, 30));
  Order(1, 100, "0", "'2026-12-15 00:00:00.000'");
  Order(2, 101, "0", "'2026-12-15 00:00:00.000'");
  Order(3, 102, "0", "'2026-12-15 00:00:00.000'");  // a number too short
  Order(4, 103, "0", "'2026-12-15 00:00:00.000'");  // no number
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         kSukru, "5327654321|Sayın İpek O'Neil, 15.12.2026 tarihli 0,00TL "
                                 "tutarlı siparişiniz onaylandı."}));
  EXPECT_EQ(Handled(), (std::vector<int64_t>{1, 2, 3, 4}));
  // Group 10, sent at once, two SMS parts (82 characters, with ı and ş: UCS-2), valid for
  // today whatever the time of the run.
  EXPECT_EQ(FirstQueuedFrame("firma1"), "10|1|2|2026-12-15 00:00:00.000|2026-12-16 00:00:00.000");

  // A corrected number does not bring a message for an order already handled.
  Sql("firma1", "UPDATE tbMusteri SET sGSM = '05329998877' WHERE nMusteriID IN (3, 4);");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue().size(), 2u);
}

TEST_F(PrepaidOrders, SettingsDecideWhetherAnythingIsQueued) {
  Order(1, 100, "0", "'2026-12-15 00:00:00.000'");
  struct Case {
    const char* settings;  // rows of tbQZNOnOdemeliSiparis, "" for none
    size_t queued;
  };
  const Case cases[] = {{"", 0},
                        {"(0, 'm')", 0},
                        {"(2, 'm')", 0},
                        {"(NULL, 'm')", 0},
                        {"(0, 'm'), (1, 'm')", 0},  // only the first row counts
                        {"(1, 'm'), (0, 'm')", 1},
                        {"(1, NULL)", 0}};          // an empty template holds the orders
  for (const Case& c : cases) {
    Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNOnOdemeliSiparisGonderilen;"
                  "DELETE FROM tbQZNOnOdemeliSiparis;" +
                      std::string(*c.settings ? "INSERT INTO tbQZNOnOdemeliSiparis (aktif, mesaj) VALUES " +
                                                    std::string(c.settings) + ";"
                                              : ""));
    EXPECT_EQ(Run(), "") << c.settings;
    EXPECT_EQ(Queue().size(), c.queued) << c.settings;
    EXPECT_EQ(Handled().size(), c.queued) << c.settings;
  }
}

TEST_F(PrepaidOrders, DatesAndAmountsFollowTheRegionalSettings) {
  Settings("1, '{{Tarih}} {{Tutar}}'");
  Sql("firma1", "UPDATE tbAlisVeris SET lNetTutar = 1234567.895 WHERE nAlisverisID = 100;");
  Order(1, 100, "0", "'2026-12-15 00:00:00.000'");
  TRegionalSettings other;  // the C library's defaults
  TRegionalSettings french = TRegionalSettings::Turkish();
  french.SetDateSeparator('/');
  french.ThousandSeparator = "\u00A0";  // a no-break space
  struct Case {
    TRegionalSettings regional;
    const char* text;
  };
  for (const Case& c : {Case{TRegionalSettings::Turkish(), "14.12.2026 1.234.567,90TL"},
                        Case{other, "14/12/2026 1,234,567.90TL"},
                        Case{french, "14/12/2026 1\u00A0234\u00A0567,90TL"}}) {
    Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNOnOdemeliSiparisGonderilen;");
    EXPECT_EQ(Run(c.regional), "");
    EXPECT_EQ(Queue(), std::vector<std::string>{"05321234567|" + std::string(c.text)});
  }
}

// An order whose message or handled record is refused leaves neither behind and is offered
// again by a later run of the same day; the other orders go out at once and only once.
TEST_F(PrepaidOrders, AFailedUnitRecordsNothingAndIsOfferedAgain) {
  Order(1, 100, "0", "'2026-12-15 00:00:00.000'");
  Order(2, 101, "0", "'2026-12-15 00:00:00.000'");
  Order(3, 102, "0", "'2026-12-15 00:00:00.000'");
  struct Sabotage {
    const char* table;
    const char* condition;
    const char* label;
  };
  for (const Sabotage s : {Sabotage{"tbQZNListe", "NEW.gsm = '5327654321'", "Ön ödemeli sipariş 2: "},
                           Sabotage{"tbQZNOnOdemeliSiparisGonderilen", "NEW.SiparisId = 2",
                                    "Ön ödemeli sipariş 2: "},
                           Sabotage{"tbQZNOnOdemeliSiparisGonderilen", "NEW.SiparisId = 3",
                                    "Ön ödemeli sipariş 3: "}}) {
    SCOPED_TRACE(std::string(s.table) + " " + s.condition);
    Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNOnOdemeliSiparisGonderilen;"
                  "CREATE TRIGGER reddet BEFORE INSERT ON " + std::string(s.table) + " WHEN " +
                  s.condition + " BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;");
    for (int run = 1; run <= 2; ++run) {
      const std::string result = Run();
      EXPECT_NE(result.find(s.label), std::string::npos) << result;
      EXPECT_NE(result.find("reddedildi"), std::string::npos) << result;
      const std::vector<int64_t> handled = Handled();
      EXPECT_EQ(handled.size(), 2u);
      EXPECT_EQ(Queue().size(), std::string(s.label).find('3') == std::string::npos ? 1u : 2u);
    }
    Sql("firma1", "DROP TRIGGER reddet;");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Handled(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(Queue().size(), 2u);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Queue().size(), 2u);
  }
}

// An invoice date or amount the message needs but the ERP left empty holds that order back,
// unrecorded, with a word in the result; a text that does not show it does not care.
TEST_F(PrepaidOrders, AnEmptyDateOrAmountTheTextNeedsHoldsTheOrderBack) {
  Order(1, 100, "0", "'2026-12-15 00:00:00.000'");
  Order(2, 101, "0", "'2026-12-15 00:00:00.000'");
  struct Case {
    const char* settings;
    const char* empty;
    bool heldBack;
  };
  for (const Case c : {Case{"1, 'Tutar {{tutar}}'", "lNetTutar", true},
                       Case{"1, 'Tarih {{TARIH}}'", "dteFaturaTarihi", true},
                       Case{"1, 'Tarih {{Tarih}}'", "lNetTutar", false},
                       Case{"1, 'Siparişiniz onaylandı'", "dteFaturaTarihi", false}}) {
    SCOPED_TRACE(std::string(c.settings) + " " + c.empty);
    Sql("firma1", "DELETE FROM tbQZNListe; DELETE FROM tbQZNOnOdemeliSiparisGonderilen;"
                  "UPDATE tbAlisVeris SET lNetTutar = 5, dteFaturaTarihi = '2026-12-15 00:00:00.000';"
                  "UPDATE tbAlisVeris SET " + std::string(c.empty) + " = NULL WHERE nAlisverisID = 100;");
    Settings(c.settings);
    const std::string result = Run();
    if (c.heldBack) {
      EXPECT_NE(result.find("Ön ödemeli sipariş 1: fatura tarihi ya da net tutar boş"),
                std::string::npos) << result;
      EXPECT_EQ(Handled(), std::vector<int64_t>{2});
    } else {
      EXPECT_EQ(result, "");
      EXPECT_EQ(Handled(), (std::vector<int64_t>{1, 2}));
    }
    EXPECT_EQ(Queue().size(), c.heldBack ? 1u : 2u);
  }
}

class PrepaidOrderErrors : public PrepaidOrders, public ::testing::WithParamInterface<SabotageCase> {};

// Missing settings, a missing ERP column or table: the call ends with the error in the
// result, nothing is recorded, and the next database is still served.
TEST_P(PrepaidOrderErrors, EndTheCallAndRecordNothing) {
  const SabotageCase& c = GetParam();
  FInstall.AddBusinessDb("firma2");
  Sql("firma2", "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (1, 'Ali', 'Ak', "
                "'05321112233');"
                "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteFaturaTarihi, lNetTutar) "
                "VALUES (1, 1, '2026-12-15 00:00:00.000', 5);"
                "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, "
                "dteOnayTarihi, sAciklama) VALUES (7, 1, 0, '2026-12-15 00:00:00.000', '1');"
                "INSERT INTO tbQZNOnOdemeliSiparis (aktif, mesaj) VALUES (1, 'm');");
  Order(1, 100, "0", "'2026-12-15 00:00:00.000'");
  Sql("firma1", c.sabotage);
  const std::string result = Run();
  EXPECT_NE(result.find(c.expectedText), std::string::npos) << result;
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Query("firma2", "SELECT COUNT(*) AS n FROM tbQZNListe").AsInteger("n"), 1);
  // The failure was this trigger's alone: the run went on with the database's marks.
  EXPECT_EQ(Query("firma1", "SELECT * FROM tbQZNSonKontrol").AsString("alisveris_sonrasi"),
            "2026-12-15 10:00:00.000");
}

INSTANTIATE_TEST_SUITE_P(
    Sabotage, PrepaidOrderErrors,
    ::testing::Values(
        SabotageCase{"settings_column", "ALTER TABLE tbQZNOnOdemeliSiparis DROP COLUMN mesaj;", "mesaj"},
        SabotageCase{"settings_table", "DROP TABLE tbQZNOnOdemeliSiparis;", "tbQZNOnOdemeliSiparis"},
        SabotageCase{"erp_column", "ALTER TABLE tbMusteri RENAME COLUMN sGSM TO sCepTel;", "sGSM"},
        SabotageCase{"erp_table", "DROP TABLE tbAlisverisSiparis;", "tbAlisverisSiparis"}),
    SabotageName);

}  // namespace
}  // namespace nvq::test
