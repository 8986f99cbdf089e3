// The installment balance query against a hand-computed ERP fixture, and the installment and
// late-payment reminders through whole trigger runs: settings, day counts, bounds, texts.
#include <gtest/gtest.h>

#include "tests/support/daily_fixture.h"
#include "tests/support/db_backends.h"
#include "triggers/greeting_query.h"
#include "triggers/installment_query.h"

namespace nvq::test {
namespace {

// Today is 2026-12-15 (local), the server's clock reads 2026-12-15 10:00:00.000.
// Customer 1 has three guarantor rows and buys at a cashier whose alias is listed twice:
// neither may count a payment more than once.
constexpr const char* kErp =
    "INSERT INTO tbMusteri (nMusteriID, lKodu, sAdi, sSoyadi, sGSM, bYazismaEvAdresinemi) VALUES "
    "(1, 100, ' Şükrü ', 'Güneş', '0532 123 45 67', 1), (2, -5, 'Eksi', 'Kod', '05320000002', 0),"
    "(3, 1000000000, 'Büyük', 'Kod', '05320000003', 0), (4, 200, 'İpek', 'Çağlar', '05320000004', 0),"
    "(5, 300, 'Numara', 'Yok', '12345', 0);"
    "INSERT INTO tbMusteriKefil1 (nMusteriID, sAdi) VALUES (1, 'K1'), (1, 'K2');"
    "INSERT INTO tbMusteriKefil2 (nMusteriID, sAdi) VALUES (1, 'K3');"
    "INSERT INTO tbKasiyer (sKasiyerRumuzu) VALUES ('AYSE'), ('AYSE'), ('ALI');"
    "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sKasiyerRumuzu, dteFaturaTarihi) VALUES "
    "(10, 1, 'AYSE', '2026-11-01 00:00:00.000'), (20, 2, 'ALI', '2026-11-01 00:00:00.000'),"
    "(30, 3, 'ALI', '2026-11-01 00:00:00.000'), (40, 4, 'ALI', '1899-12-31 00:00:00.000'),"
    "(41, 4, 'ALI', '2079-01-01 00:00:00.000'), (42, 4, 'ALI', '2078-12-31 00:00:00.000'),"
    "(43, 4, 'YOK', '2026-11-01 00:00:00.000'), (44, 4, 'ALI', NULL),"
    "(45, 4, NULL, '2026-11-01 00:00:00.000'), (46, 4, 'ALI', '1900-01-01 00:00:00.000'),"
    "(50, 5, 'ALI', '2026-11-01 00:00:00.000');"
    "INSERT INTO tbTaksit (nTaksitID, nAlisverisID, dteTarihi, lTutari) VALUES "
    "(101, 10, '2026-12-10 00:00:00.000', 100), (102, 10, '2026-12-12 00:00:00.000', 100),"
    "(103, 10, '2026-12-14 00:00:00.000', 200), (104, 10, '2026-12-14 00:00:00.000', 200),"
    "(105, 10, '2026-12-13 00:00:00.000', 80), (106, 10, '2026-12-13 00:00:00.000', 60),"
    "(107, 10, '2026-12-15 09:00:00.000', 40.1234), (108, 10, '2026-12-07 23:59:59.999', 10),"
    "(109, 10, '2026-12-15 10:00:00.001', 10), (110, 10, '2026-12-08 00:00:00.000', 10),"
    "(111, 10, '2026-12-15 10:00:00.000', 5.005), (112, 10, '2026-12-18 00:00:00.000', 30),"
    "(113, 10, '2026-12-11 00:00:00.000', 10.004),"
    "(201, 20, '2026-12-10 00:00:00.000', 100), (301, 30, '2026-12-10 00:00:00.000', 100),"
    "(401, 40, '2026-12-10 00:00:00.000', 70), (402, 41, '2026-12-10 00:00:00.000', 71),"
    "(403, 42, '2026-12-11 00:00:00.000', 72), (404, 43, '2026-12-11 00:00:00.000', 73),"
    "(405, 44, '2026-12-11 00:00:00.000', 74), (406, 45, '2026-12-11 00:00:00.000', 75),"
    "(407, 46, '2026-12-09 00:00:00.000', 76), (501, 50, '2026-12-10 00:00:00.000', 90);"
    "INSERT INTO tbOdeme (nTaksitID, lOdemeTutar) VALUES (101, 30), (101, 20), (103, 50), (104, 25),"
    "(105, 80), (106, 70), (107, 0.1234), (110, NULL), (113, 10);";

// Shared ground of the reminder tests: the fixture rows of kErp in the firm database "firma1" and
// a fixed server clock. A test writes a settings row, calls Run(), and compares the queue with
// amounts worked out by hand from kErp; the balance query can also be called directly through
// Balances().
class Installments : public DailyFixture {
 protected:
  // The clock reading decides which due dates of today count in range mode. Installment 111, due
  // at 10:00:00.000 sharp, is inside; 109, due one millisecond later, is outside. Moving the clock
  // changes the expected lists of several tests.
  Installments() {
    FServerClock.Set(DateTime::FromParts(2026, 12, 15, 10, 0, 0));
    Sql("firma1", kErp);
  }
  // "Kodu|adi|soyadi|due date|unpaid|Gsm" of every row the query returns, in its order.
  std::vector<std::string> Balances(TVadeKosulu AKosul, const DateTime& ATarih,
                                    const Money& AMin, const Money& AMax) {
    // The same connection supplies the dialect for the SQL text and runs it, so the two cannot
    // disagree.
    auto connection = Open("firma1");
    std::vector<std::string> rows;
    // Date and bounds travel as bound parameters, not as text in the SQL. The unpaid amount is
    // read as Money and printed with four decimals, so a remainder such as 5.005 shows up before
    // any rounding for the message.
    for (db::ResultSet r = connection->Query(InstallmentBalanceSql(connection->SqlDialect(), AKosul),
                                             InstallmentBalanceParams(ATarih, AMin, AMax));
         !r.Eof(); r.Next())
      rows.push_back(r.AsString("Kodu") + "|" + r.AsString("musteri_adi") + "|" +
                     r.AsString("musteri_soyadi") + "|" + r.AsDateTime("taksit_tarihi").ToIso() +
                     "|" + r.AsMoney("taksit_tutari").ToString() + "|" + r.AsString("Gsm"));
    return rows;
  }
  // Replaces the settings, so one row is in force at a time. AValues is pasted into the statement
  // as it stands: the caller quotes its own strings and writes NULL bare, in the order aktif,
  // saat, kalan_gun, mesaj.
  void TaksitSettings(const std::string& AValues) {
    Sql("firma1", "DELETE FROM tbQZNTaksit; INSERT INTO tbQZNTaksit (aktif, saat, kalan_gun, mesaj) "
                  "VALUES (" + AValues + ");");
  }
  // Works like TaksitSettings() but with another column order, the upper bound coming before the
  // lower: "1, 100, 101, 3, ..." means at most 100 and at least 101, which no amount meets.
  void LateSettings(const std::string& AValues) {
    Sql("firma1", "DELETE FROM tbQZNGecikmisOdeme; INSERT INTO tbQZNGecikmisOdeme (aktif, tutar_max, "
                  "tutar_min, geciken_gun, mesaj, saat) VALUES (" + AValues + ");");
  }
  // Unpaid amounts of the queued rows' texts (the template is "{{Tutar}}"), in queue order.
  std::vector<std::string> QueuedTexts() {
    // Sorted by id so that the texts can be compared as a list, in the order in which the run
    // queued them.
    std::vector<std::string> texts;
    for (db::ResultSet r = Query("firma1", "SELECT mesaj FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      texts.push_back(r.AsString("mesaj"));
    return texts;
  }
  // Lets one test call Run() several times on the same day. A run leaves queued rows and a mark
  // for the day behind, so both are cleared; the ERP rows and the settings stay.
  void Rerun() {
    Sql("firma1", "DELETE FROM tbQZNListe;");
    ResetDailyMarks();
  }
};

// Bounds wide enough to let each fixture amount through. The low one is negative on purpose:
// installment 106 is overpaid (60 - 70 = -10) and would pass it, so its absence from a result has
// to come from the query and not from the bounds.
const Money kWide = Money::FromWhole(99'999'999);
const Money kWideLow = Money::FromWhole(-99'999'999);

// The expected rows matter as much as the missing ones. Absent are customers 2 and 3 (codes -5 and
// 1000000000), sales invoiced on 1899-12-31, on 2079-01-01 or without a date, sales whose cashier
// is unknown or NULL, and the installments due before D or after the server's now. Number 113 is
// absent too, although 10.004 - 10 leaves 0.004.
TEST_F(Installments, BalanceQueryCountsEachPaymentOnceAndKeepsTheLimits) {
  // The query hands the name over with the blanks stored around it; they are gone in the reminder
  // texts expected further down.
  const std::string sukru = "100| Şükrü |Güneş|";
  const std::string ipek = "200|İpek|Çağlar|";
  // Worked by hand: 101 gives 100 - (30 + 20) = 50, and 107 gives 40.1234 - 0.1234 = 40. Numbers
  // 103 and 104 share customer, due date and amount, so their 200 counts once against both
  // payments: 200 - (50 + 25) = 125. Customer 1's three guarantor rows and doubled cashier alias
  // would multiply the payments if they were joined carelessly.
  const std::vector<std::string> expected = {
      sukru + "2026-12-08 00:00:00.000|10.0000|0532 123 45 67",  // D itself; a NULL payment is 0
      sukru + "2026-12-10 00:00:00.000|50.0000|0532 123 45 67",  // partly paid
      sukru + "2026-12-12 00:00:00.000|100.0000|0532 123 45 67",
      sukru + "2026-12-14 00:00:00.000|125.0000|0532 123 45 67",  // two equal installments as one
      sukru + "2026-12-15 09:00:00.000|40.0000|0532 123 45 67",  // four decimals
      sukru + "2026-12-15 10:00:00.000|5.0050|0532 123 45 67",   // the server's now itself
      ipek + "2026-12-09 00:00:00.000|76.0000|05320000004",      // invoiced on 1 January 1900
      ipek + "2026-12-11 00:00:00.000|72.0000|05320000004",      // invoiced on 31 December 2078
      "300|Numara|Yok|2026-12-10 00:00:00.000|90.0000|12345",
  };
  // D is 8 December at midnight: 110, due at that instant, is in, while 108, due at 23:59:59.999
  // the evening before, is out.
  EXPECT_EQ(Balances(TVadeKosulu::vkAralik, DateTime::FromParts(2026, 12, 8), kWideLow, kWide), expected);
}

// Compares just the unpaid column, which is enough to tell the fixture's installments apart, for
// different modes, dates and bounds.
TEST_F(Installments, BalanceQueryBoundsAreRoundedAndInclusiveAndExactModeMatchesMidnight) {
  struct Case {
    TVadeKosulu kosul;
    DateTime tarih;
    Money min, max;
    std::vector<std::string> unpaid;  // the unpaid column, in order
  };
  const DateTime d8 = DateTime::FromParts(2026, 12, 8);
  // The bounds are rounded before they are compared. In the second case 50.5 and 50.4999 both
  // become 50, so the range holds exactly the 50.0000 row although the raw minimum is above the
  // raw maximum; 101 to 100 stays reversed and matches nothing. The 18 December case shows that
  // exact mode, unlike range mode, also finds due dates after the server's now.
  const Case cases[] = {
      // 49.5 rounds to 50 and 100.5 to 100 (halves to the even neighbour).
      {TVadeKosulu::vkAralik, d8, *Money::Parse("49.5"), *Money::Parse("100.5"),
       {"50.0000", "100.0000", "76.0000", "72.0000", "90.0000"}},
      {TVadeKosulu::vkAralik, d8, *Money::Parse("50.5"), *Money::Parse("50.4999"), {"50.0000"}},
      {TVadeKosulu::vkAralik, d8, Money::FromWhole(101), Money::FromWhole(100), {}},
      {TVadeKosulu::vkTam, DateTime::FromParts(2026, 12, 14), kWideLow, kWide, {"125.0000"}},
      // Fully paid and overpaid installments are never reminded, whatever the bounds say.
      {TVadeKosulu::vkTam, DateTime::FromParts(2026, 12, 13), kWideLow, kWide, {}},
      // A due date with a time of day never equals D.
      {TVadeKosulu::vkTam, DateTime::FromParts(2026, 12, 15), kWideLow, kWide, {}},
      {TVadeKosulu::vkTam, DateTime::FromParts(2026, 12, 18), kWideLow, kWide, {"30.0000"}},
      // Range mode ends at the server's now: a later D gives nothing.
      {TVadeKosulu::vkAralik, DateTime::FromParts(2026, 12, 16), kWideLow, kWide, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> unpaid;
    for (const std::string& row : Balances(c.kosul, c.tarih, c.min, c.max)) {
      // The amount is the last field but one, so it is cut out from the right: end is the bar
      // before the phone number, and the next bar to the left opens the amount.
      // "300|Numara|Yok|2026-12-10 00:00:00.000|90.0000|12345" yields "90.0000".
      const size_t end = row.rfind('|');
      unpaid.push_back(row.substr(row.rfind('|', end - 1) + 1, end - row.rfind('|', end - 1) - 1));
    }
    EXPECT_EQ(unpaid, c.unpaid) << c.tarih.ToIso() << " " << c.min.ToString() << " " << c.max.ToString();
  }
}

// Seven days before 15 December is 8 December, so the run covers the same range as the balance
// test above. Customer 5 is in that result but not in the queue, because 12345 is no usable mobile
// number.
TEST_F(Installments, RemindsEveryUnpaidInstallmentDueSinceTheConfiguredDays) {
  TaksitSettings("1, '1899-12-30 09:30:00.000', 7, "
                 "'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, {{Tarih}} vadeli taksitinizden {{Tutar}} kaldı.'");
  EXPECT_EQ(Run(), "");
  // The phone number is queued without its blanks and the name is trimmed. The leading 7 marks
  // rows of this reminder; those of the late-payment reminder begin with 9.
  const std::string head = "7|05321234567|Sayın Şükrü Güneş, ";
  // Just the time of day of the setting counts, not its 1899 date: the window opens today at 09:30
  // and closes 24 hours later.
  const std::string window = "|0|2026-12-15 09:30:00.000|2026-12-16 09:30:00.000";
  // Texts carry two decimals, so the 5.0050 of the balance query becomes 5,01TL here.
  const std::vector<std::string> expected = {
      head + "08.12.2026 vadeli taksitinizden 10,00TL kaldı." + window,
      head + "10.12.2026 vadeli taksitinizden 50,00TL kaldı." + window,
      head + "12.12.2026 vadeli taksitinizden 100,00TL kaldı." + window,
      head + "14.12.2026 vadeli taksitinizden 125,00TL kaldı." + window,
      head + "15.12.2026 vadeli taksitinizden 40,00TL kaldı." + window,
      head + "15.12.2026 vadeli taksitinizden 5,01TL kaldı." + window,
      "7|05320000004|Sayın İpek Çağlar, 09.12.2026 vadeli taksitinizden 76,00TL kaldı." + window,
      "7|05320000004|Sayın İpek Çağlar, 11.12.2026 vadeli taksitinizden 72,00TL kaldı." + window,
  };
  EXPECT_EQ(Queue(), expected);
  // The mark holds midnight of the local day, not the time of the run.
  EXPECT_EQ(Mark("taksit_hatirlatma"), "2026-12-15 00:00:00.000");
}

// Only 1 switches the reminder on; 0, 2 and NULL all leave the queue empty, and so does a missing
// row. None of these is an error: Run() still returns an empty string.
TEST_F(Installments, SettingsOfTheInstallmentReminder) {
  struct Case {
    const char* settings;  // nullptr: no row
    std::vector<std::string> texts;
  };
  // The start of the range is today minus kalan_gun: 3 gives 12 December, which leaves out both of
  // customer 4's installments (9 and 11 December), and -1 gives 16 December, after the server's
  // now.
  const Case cases[] = {
      {nullptr, {}},
      {"0, NULL, 7, '{{Tutar}}'", {}},
      {"2, NULL, 7, '{{Tutar}}'", {}},
      {"NULL, NULL, 7, '{{Tutar}}'", {}},
      // kalan_gun 0 or NULL: due today, up to the server's now.
      {"1, NULL, 0, '{{Tutar}}'", {"40,00TL", "5,01TL"}},
      {"1, NULL, NULL, '{{Tutar}}'", {"40,00TL", "5,01TL"}},
      {"1, NULL, 3, '{{Tutar}} {{Tarih}}'", {"100,00TL 12.12.2026", "125,00TL 14.12.2026",
                                             "40,00TL 15.12.2026", "5,01TL 15.12.2026"}},
      // Negative: the range starts after now and is empty.
      {"1, NULL, -1, '{{Tutar}}'", {}},
  };
  for (const Case& c : cases) {
    Rerun();
    // TaksitSettings() deletes the old row itself, but it is not called for the nullptr case,
    // which needs an empty table.
    Sql("firma1", "DELETE FROM tbQZNTaksit;");
    if (c.settings) TaksitSettings(c.settings);
    EXPECT_EQ(Run(), "") << (c.settings ? c.settings : "no row");
    EXPECT_EQ(QueuedTexts(), c.texts) << (c.settings ? c.settings : "no row");
  }
  // A NULL time of day opens the window at midnight.
  Rerun();
  TaksitSettings("1, NULL, 0, 'x'");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue().front(), "7|05321234567|x|0|2026-12-15 00:00:00.000|2026-12-16 00:00:00.000");
}

// The separators are taken from the regional settings at the time of the run, so the same
// installment reads differently in two runs.
TEST_F(Installments, AmountsAndDatesFollowTheRegionalSettings) {
  Sql("firma1", "INSERT INTO tbTaksit (nTaksitID, nAlisverisID, dteTarihi, lTutari) VALUES "
                "(120, 10, '2026-12-05 00:00:00.000', 1234.5);");
  // Ten days late means due on 5 December exactly. Just the installment added above has that date,
  // so each run queues a single text.
  LateSettings("1, NULL, NULL, 10, '{{Tarih}} {{Tutar}}', NULL");
  FRegional.DateSeparator = '/';
  FRegional.DecimalSeparator = ".";
  FRegional.ThousandSeparator = ",";
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(QueuedTexts(), (std::vector<std::string>{"05/12/2026 1,234.50TL"}));
  Rerun();
  FRegional = TRegionalSettings::Turkish();
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(QueuedTexts(), (std::vector<std::string>{"05.12.2026 1.234,50TL"}));
}

// Here geciken_gun picks one due date, today minus that many days, instead of a range. Five days
// gives 10 December, where customer 1 owes 50; customer 5 owes 90 on the same day but has no
// usable number.
TEST_F(Installments, LatePaymentsRemindOnTheDayAnInstallmentBecomesOverdue) {
  struct Case {
    const char* settings;  // aktif, tutar_max, tutar_min, geciken_gun, mesaj, saat
    std::vector<std::string> texts;
  };
  // Three days gives 12 December with 100 unpaid, which the bound cases probe from both sides: a
  // minimum of 100.5 rounds to 100 and lets it through, 101.5 rounds to 102 and does not; a
  // maximum of 99.5 rounds to 100 and lets it through, 98.5 rounds to 98 and does not. Zero days
  // finds nothing because the installments due today carry a time of day.
  const Case cases[] = {
      {"1, NULL, NULL, 5, '{{Tutar}}', NULL", {"50,00TL"}},
      {"1, NULL, NULL, 1, '{{Tutar}}', NULL", {"125,00TL"}},
      // Fully paid (0) and overpaid installments: nothing, although the lower bound is 0.
      {"1, NULL, NULL, 2, '{{Tutar}}', NULL", {}},
      {"1, NULL, NULL, 0, '{{Tutar}}', NULL", {}},
      // An advance notice: due in three days.
      {"1, NULL, NULL, -3, '{{Tutar}} {{Tarih}}', NULL", {"30,00TL 18.12.2026"}},
      // Bounds are rounded halves to even and inclusive.
      {"1, NULL, 100.5, 3, '{{Tutar}}', NULL", {"100,00TL"}},
      {"1, NULL, 101.5, 3, '{{Tutar}}', NULL", {}},
      {"1, 99.5, NULL, 3, '{{Tutar}}', NULL", {"100,00TL"}},
      {"1, 98.5, NULL, 3, '{{Tutar}}', NULL", {}},
      {"1, 100, 101, 3, '{{Tutar}}', NULL", {}},
      {"0, NULL, NULL, 5, '{{Tutar}}', NULL", {}},
      {"NULL, NULL, NULL, 5, '{{Tutar}}', NULL", {}},
  };
  for (const Case& c : cases) {
    Rerun();
    LateSettings(c.settings);
    EXPECT_EQ(Run(), "") << c.settings;
    EXPECT_EQ(QueuedTexts(), c.texts) << c.settings;
  }
  Rerun();
  // The milliseconds of the configured time are dropped: 14:45:30.250 opens the window at
  // 14:45:30.000.
  LateSettings("1, NULL, NULL, 5, 'Sayın {{MusteriAdi}}, {{Tarih}} tarihli {{Tutar}} gecikti', '1899-12-30 14:45:30.250'");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         "9|05321234567|Sayın Şükrü, 10.12.2026 tarihli 50,00TL gecikti|0|"
                         "2026-12-15 14:45:30.000|2026-12-16 14:45:30.000"}));
  EXPECT_EQ(Mark("gecikmis_odeme"), "2026-12-15 00:00:00.000");
}

// Combines the fixture with a backend parameter: rows are written through the fixture's own
// helpers and read back through the connection which the backend makes for the same data folder.
class RecipientQueries : public Installments, public ::testing::WithParamInterface<TBackend> {};

// The recipient queries with their bound dates, days and bounds, also through an ODBC driver.
// (Exact mode only: GETDATE() of the ODBC copy is the machine's real clock.)
TEST_P(RecipientQueries, RunWithBoundValuesOnEveryBackend) {
  // A leap-day birthday, the hard case for the greeting query below: 2027 has no 29 February, so
  // the customer has to be found on the 28th.
  Sql("firma1", "UPDATE tbMusteri SET dteDogumTarihi = '1980-02-29 00:00:00.000' WHERE nMusteriID = 4;");
  auto connection = GetParam().make(FInstall.DataFolder(), "firma1", FServerClock);
  connection->Connect();
  // Of the installments due on 10 December, two are left: the others fail on the customer code or
  // the invoice date. Customer 300 is returned despite the unusable phone number, since the query
  // does not judge numbers.
  db::ResultSet balances = connection->Query(
      InstallmentBalanceSql(connection->SqlDialect(), TVadeKosulu::vkTam),
      InstallmentBalanceParams(DateTime::FromParts(2026, 12, 10), Money::FromWhole(1), Money::FromWhole(1000)));
  std::vector<std::string> rows;
  for (; !balances.Eof(); balances.Next())
    rows.push_back(balances.AsString("Kodu") + "|" + balances.AsDateTime("taksit_tarihi").ToIso() + "|" +
                   balances.AsMoney("taksit_tutari").ToString());
  EXPECT_EQ(rows, (std::vector<std::string>{"100|2026-12-10 00:00:00.000|50.0000",
                                            "300|2026-12-10 00:00:00.000|90.0000"}));
  // Runs the query of the first greeting type for 28 February 2027 and expects the one customer
  // whose birth date was set above.
  db::ResultSet greeted =
      connection->Query(GreetingQuerySql(connection->SqlDialect(), OzelGunTurleri().front()),
                        GreetingQueryParams(DateTime::FromParts(2027, 2, 28)));
  ASSERT_EQ(greeted.RowCount(), 1u);
  EXPECT_EQ(greeted.AsString("musteri_adi"), "İpek");
  EXPECT_EQ(greeted.AsString("cocuk_adi"), "");
}

// Each test of the suite runs twice, once on SQLite directly and once on SQLite behind an ODBC
// driver, with the same expectations.
INSTANTIATE_TEST_SUITE_P(Backends, RecipientQueries,
                         ::testing::Values(NativeSqliteBackend(), SqliteThroughOdbcBackend()),
                         TBackendName());

}  // namespace
}  // namespace nvq::test
