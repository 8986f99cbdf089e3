// The special-day greetings through whole trigger runs: the three kinds and their switches,
// the day-and-month match with its exclusions, 29 February, names, phones and windows.
#include <gtest/gtest.h>

#include "dispatcher/sms_check.h"
#include "tests/support/daily_fixture.h"

namespace nvq::test {
namespace {

class SpecialDays : public DailyFixture {
 protected:
  // The settings row (SQL values of the nine columns, in table order).
  void Settings(const std::string& AValues) {
    // Old rows are deleted first, so exactly one settings row exists after this call. The values
    // are pasted in as SQL, so a caller quotes its own texts and times and can write NULL. They
    // come in threes of switch, time and template, for the birthday, the wedding anniversary and
    // the child's birthday.
    Sql("firma1", "DELETE FROM tbQZNOzelGun; INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, "
                  "dogum_gunu_saat, dogum_gunu_mesaj, evlilik_yildonumu_gonder, "
                  "evlilik_yildonumu_saat, evlilik_yildonumu_mesaj, cocuk_dogum_gunu_gonder, "
                  "cocuk_dogum_gunu_saat, cocuk_dogum_gunu_mesaj) VALUES (" + AValues + ");");
  }
};

// Only the time of day of these values counts, not their dates: 09:30:15.500 becomes a window
// starting today at 09:30:15, with the fraction dropped. The NULL time of the third kind means
// midnight.
constexpr const char* kAllOn =
    "1, '1899-12-30 09:30:15.500', 'İyi ki doğdun {{MusteriAdi}} {{MusteriSoyadi}}', "
    "1, '2000-05-05 10:00:00.000', 'Mutlu yıllar {{MusteriAdi}} & eşi', "
    "1, NULL, 'Sayın {{MusteriSoyadi}}, {{MusteriCocuguAdi}} {{MusteriCocuguSoyadi}} doğdu'";

TEST_F(SpecialDays, GreetsEachKindWhoseDayAndMonthAreToday) {
  Settings(kAllOn);
  // Customer 1 matches twice and has blanks and a tab to trim. Customer 2's dates are in 1900 and
  // count as no date; 3 is a day off; 4 has too short a number. Customer 5 misses by a month and
  // by a day, so is reached only through the children. Customer 6 shows that the time within the
  // birth date is ignored.
  Sql("firma1",
      "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi, dteEvlilikTarihi) VALUES "
      "(1, '  Şükrü ', 'Güneş\t', '0532 123 45 67', '1980-12-15 00:00:00.000', '2005-12-15 00:00:00.000'),"
      "(2, 'Yüz', 'Yıl', '05321111111', '1900-12-15 00:00:00.000', '1900-12-15 00:00:00.000'),"
      "(3, 'Boş', NULL, '05322222222', NULL, '2001-12-16 00:00:00.000'),"
      "(4, 'Kısa', 'No', '12345', '1990-12-15 00:00:00.000', NULL),"
      "(5, 'İpek', 'Çağlar', '(532) 765-43-21', '1975-11-15 00:00:00.000', '1999-12-14 00:00:00.000'),"
      "(6, 'Saatli', 'Tarih', '5323333333', '1985-12-15 23:59:59.000', NULL);"
      "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) VALUES "
      "(5, 'Ada ', 'Çağlar', '2010-12-15 00:00:00.000'), (5, 'Ege', NULL, '2012-12-15 00:00:00.000'),"
      "(5, 'Eski', 'Çağlar', '1900-12-15 00:00:00.000'), (5, 'Yok', 'Çağlar', NULL),"
      "(4, 'Kısa', 'Çocuk', '2015-12-15 00:00:00.000'), (99, 'Yetim', 'X', '2015-12-15 00:00:00.000');");
  EXPECT_EQ(Run(), "");
  // The leading 4, 5 and 6 stand for birthday, anniversary and child's birthday, and the last two
  // fields are a window of 24 hours. Children are greeted on the parent's number, so the child of
  // customer 4 and the one whose customer 99 does not exist are missing. Ege has no surname, which
  // leaves the template's two spaces side by side.
  const std::vector<std::string> expected = {
      "4|05321234567|İyi ki doğdun Şükrü Güneş|0|2026-12-15 09:30:15.000|2026-12-16 09:30:15.000",
      "4|5323333333|İyi ki doğdun Saatli Tarih|0|2026-12-15 09:30:15.000|2026-12-16 09:30:15.000",
      "5|05321234567|Mutlu yıllar Şükrü & eşi|0|2026-12-15 10:00:00.000|2026-12-16 10:00:00.000",
      "6|5327654321|Sayın Çağlar, Ada Çağlar doğdu|0|2026-12-15 00:00:00.000|2026-12-16 00:00:00.000",
      "6|5327654321|Sayın Çağlar, Ege  doğdu|0|2026-12-15 00:00:00.000|2026-12-16 00:00:00.000",
  };
  EXPECT_EQ(SortedQueue(), expected);
  EXPECT_EQ(Mark("ozel_gunler"), "2026-12-15 00:00:00.000");

  // The second run of the day greets nobody again.
  FLocalClock.Set(DateTime::FromParts(2026, 12, 15, 23, 59));
  // The marks are not reset before this run, so the unchanged queue size shows that the mark of
  // the first run holds until the end of the day.
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue().size(), expected.size());
}

TEST_F(SpecialDays, OnlyASwitchOfExactlyOneTurnsAKindOn) {
  Sql("firma1",
      "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi, dteEvlilikTarihi) VALUES "
      "(1, 'A', 'B', '05321234567', '1980-12-15 00:00:00.000', '2005-12-15 00:00:00.000');"
      "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) VALUES "
      "(1, 'C', 'B', '2010-12-15 00:00:00.000');");
  struct Case {
    // SQL literals in the order birthday, anniversary, child's birthday, kept as text so that NULL
    // can be one of them.
    const char* switches[3];
    std::vector<std::string> groups;
  };
  // Neither 2 nor -1 turns a kind on, though both are non-zero, so a plain truth test on the
  // column would fail here.
  const Case cases[] = {
      {{"1", "1", "1"}, {"4", "5", "6"}},
      {{"0", "2", "NULL"}, {}},
      {{"NULL", "1", "-1"}, {"5"}},
      {{"2", "0", "1"}, {"6"}},
  };
  for (const Case& c : cases) {
    Sql("firma1", "DELETE FROM tbQZNListe;");
    // Without this the day's mark from the case before would hold back the run, and every later
    // case would find an empty queue.
    ResetDailyMarks();
    Settings(std::string(c.switches[0]) + ", NULL, 'a', " + c.switches[1] + ", NULL, 'b', " +
             c.switches[2] + ", NULL, 'c'");
    EXPECT_EQ(Run(), "");
    std::vector<std::string> groups;
    // The first character is enough because the group numbers here have one digit.
    for (const std::string& row : SortedQueue()) groups.push_back(row.substr(0, 1));
    EXPECT_EQ(groups, c.groups) << c.switches[0] << c.switches[1] << c.switches[2];
  }
}

TEST_F(SpecialDays, TwentyNinthOfFebruaryIsGreetedOnTheTwentyEighthInOtherYears) {
  Settings(kAllOn);
  // Customer 1 has a birthday on the 29th. Customer 2 has one on the 28th, but a wedding day and a
  // child's birthday on the 29th, so a single phone number shows both rules at work.
  Sql("firma1",
      "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi, dteEvlilikTarihi) VALUES "
      "(1, 'Artık', 'Gün', '05321234567', '2000-02-29 00:00:00.000', NULL),"
      "(2, 'Yirmi', 'Sekiz', '05321234568', '2001-02-28 00:00:00.000', '2004-02-29 00:00:00.000');"
      "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) VALUES "
      "(2, 'Şubat', 'Sekiz', '2008-02-29 00:00:00.000');");
  struct Case {
    DateTime today;
    std::vector<std::string> greeted;  // "group|gsm"
  };
  const Case cases[] = {
      // No 29th this year: the 28th greets both days' people.
      {DateTime::FromParts(2027, 2, 28, 0, 5),
       {"4|05321234567", "4|05321234568", "5|05321234568", "6|05321234568"}},
      // A leap year greets each on their own day.
      {DateTime::FromParts(2028, 2, 28, 0, 5), {"4|05321234568"}},
      {DateTime::FromParts(2028, 2, 29, 0, 5), {"4|05321234567", "5|05321234568", "6|05321234568"}},
      // 1900 and 2100 are no leap years either.
      {DateTime::FromParts(2100, 2, 28, 0, 5),
       {"4|05321234567", "4|05321234568", "5|05321234568", "6|05321234568"}},
      {DateTime::FromParts(2027, 3, 1, 0, 5), {}},
  };
  for (const Case& c : cases) {
    Sql("firma1", "DELETE FROM tbQZNListe;");
    // The table goes from 2100 back to 2027, so each case has to start without the marks of the
    // one before.
    ResetDailyMarks();
    FLocalClock.Set(c.today);
    EXPECT_EQ(Run(), "");
    std::vector<std::string> greeted;
    // The search starts at index 2, past the separator after the group digit, and so finds the one
    // after the number: "4|05321234567|..." is cut to "4|05321234567".
    for (const std::string& row : SortedQueue()) greeted.push_back(row.substr(0, row.find('|', 2)));
    EXPECT_EQ(greeted, c.greeted) << c.today.ToIso();
  }
}

TEST_F(SpecialDays, AnEmptyOrPartlyNullSettingsRowQueuesWhatItSays) {
  Sql("firma1", "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi) VALUES "
                "(1, NULL, NULL, '05321234567', '1980-12-15 00:00:00.000');");
  // Having no settings is not an error: the run returns no error text and the day is still marked
  // as done.
  EXPECT_EQ(Run(), "");  // no settings row at all
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Mark("ozel_gunler"), "2026-12-15 00:00:00.000");

  // Only the first row counts; NULL time and NULL names read as midnight and empty text.
  ResetDailyMarks();
  // The NULL switches keep the other two kinds off, so one message at most can come from this row.
  Settings("1, NULL, 'Merhaba {{MusteriAdi}}!', NULL, NULL, NULL, NULL, NULL, NULL");
  // This insert has to follow Settings, which would delete it. Were the second row used, its text
  // 'ikinci' would show up in the queue.
  Sql("firma1", "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, dogum_gunu_mesaj) VALUES (1, 'ikinci');");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         "4|05321234567|Merhaba !|0|2026-12-15 00:00:00.000|2026-12-16 00:00:00.000"}));
}

// A birthday has no child to name: a birthday template with the child's names (written by
// another tool) holds the whole day back, named in the run log, until it is corrected the same
// day; the child's birthday template may use them.
TEST_F(SpecialDays, ATemplateNamingWhatItsKindDoesNotFillHoldsTheDay) {
  // Both the customer and the child have their day today, so with valid templates two messages are
  // due.
  Sql("firma1", "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM, dteDogumTarihi) VALUES "
                "(1, 'Şükrü', 'Güneş', '05321234567', '1980-12-15 00:00:00.000');"
                "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) VALUES "
                "(1, 'Ada', 'Güneş', '2010-12-15 00:00:00.000');");
  // Only the birthday template is at fault. The child's template is valid, yet its message must
  // wait as well, because one bad template holds every kind.
  Settings("1, NULL, 'İyi ki doğdun {{MusteriCocuguAdi}}', NULL, NULL, NULL, "
           "1, NULL, '{{MusteriAdi}}, {{MusteriCocuguAdi}} doğdu'");
  // Built by hand because the test needs Notes as well as the result of Execute. A held day is
  // reported only as a note: Execute still returns an empty text.
  TSMSCheck check(Environment());
  EXPECT_EQ(check.Execute(), "");
  EXPECT_EQ(check.Notes(), (std::vector<std::string>{
                               "firma1: Özel gün kutlamaları: 'dogum_gunu_mesaj' şablonundaki "
                               "{{MusteriCocuguAdi}} bu şablonda doldurulmaz (doldurulanlar: "
                               "{{MusteriAdi}}, {{MusteriSoyadi}}); mesajlar kuyruğa alınmadı, "
                               "şablon düzeltilince bekleyen iş yapılır"}));
  EXPECT_TRUE(Queue().empty());
  // The mark stays unset, and this is what lets a later run on the same day take up the work
  // again.
  EXPECT_EQ(Mark("ozel_gunler"), "");
  Sql("firma1", "UPDATE tbQZNOzelGun SET dogum_gunu_mesaj = 'İyi ki doğdun {{MusteriAdi}}';");
  EXPECT_EQ(Run(), "");
  // The customer's and the child's message now both arrive, with no reset of the marks in between.
  EXPECT_EQ(SortedQueue().size(), 2u);
  EXPECT_EQ(Mark("ozel_gunler"), "2026-12-15 00:00:00.000");
}

}  // namespace
}  // namespace nvq::test
