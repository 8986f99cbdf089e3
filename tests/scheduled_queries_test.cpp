// Scheduled custom queries over real embedded databases: which stored queries are due in a
// minute, the SQL a definition builds, the messages filled from its result, the errors that end
// a database's pass, the stored forms of a definition on both backends and the real program.
#include <gtest/gtest.h>

#include <algorithm>

#include "dispatcher/sms_check.h"
#include "tests/support/business_db.h"
#include "tests/support/business_fixture.h"
#include "tests/support/gateway_sim_process.h"
#include "triggers/scheduled_query_text.h"

namespace nvq::test {
namespace {

// Takes the bytes as unsigned char, so a byte above 7F shifts to an index from 0 to 15; as a
// negative char it would read outside the digit table. The byte DE gives "DE", and a zero byte
// gives "00".
std::string Hex(const std::string& ABytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : ABytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// An SQL text literal: a single quote inside is doubled, so O'Neil becomes 'O''Neil'. Without that
// the quote would end the literal and break the INSERT.
std::string Quoted(const std::string& AText) {
  std::string out = "'";
  for (const char c : AText) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Escapes what cannot stand in element text. Quotes are left as they are, so the result fits
// between tags but not inside an attribute value.
std::string XmlEscaped(const std::string& AText) {
  std::string out;
  for (const char c : AText) {
    if (c == '<') out += "&lt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

// A definition document with the SQL text and (Adi, Value) parameters.
std::string Definition(const std::string& ASorgu,
                       const std::vector<std::pair<std::string, std::string>>& AParameters = {}) {
  // The SQL text is escaped here because conditions such as sAdi <> 'x' would otherwise open a tag
  // and make the document malformed.
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<OzelSorgu>\n  <SorguAdi>Kampanya</SorguAdi>\n"
                    "  <Sorgu>" + XmlEscaped(ASorgu) + "</Sorgu>\n";
  // The elements keep the order of the vector, which matters because a later parameter also acts
  // on text that an earlier one put in. The names go in unescaped, so they must hold no < or &.
  for (const auto& [adi, value] : AParameters)
    xml += "  <Parametre><Adi>" + adi + "</Adi><VeriTipi>ftString</VeriTipi><Value>" +
           XmlEscaped(value) + "</Value></Parametre>\n";
  return xml + "</OzelSorgu>\n";
}

// One row of tbQZNSorguListesi; SQL literals where the field says so.
struct TStored {
  int id = 1;
  std::string definition;          // the document's bytes; stored as a BLOB unless asText
  // The message template; {{name}} stands for the column of that name in the query's result.
  std::string mesaj = "m";
  // The name of the result column that holds the phone number, not a number itself.
  std::string telefon = "telefon";
  // The hour and minute count for being due; the date part and the seconds do not. The default of
  // 10:00 matches the time at which the fixture's clocks stand when a test does not call At.
  std::string saat = "'1899-12-30 10:00:00.000'";  // SQL literal
  // NULL means never run. Otherwise a date on the local clock's current day keeps the query from
  // running again.
  std::string son = "NULL";                        // SQL literal
  // The value 1 makes the query automatic; 0, 2 and NULL do not.
  std::string otomatik = "1";                      // SQL literal
  bool asText = false;
  // Wins over definition and asText: the column is then stored as NULL.
  bool nullDefinition = false;
};

// The row as an INSERT. The literal fields go in verbatim, so a caller can give NULL or a quoted
// date, while mesaj and telefon are plain text and are quoted here.
std::string StoreSql(const TStored& AStored) {
  // The document travels as a hex literal, so quotes, zero bytes of UTF-16 and bytes that are not
  // valid UTF-8 reach the column unchanged. The CAST picks the storage class and leaves the bytes
  // alone.
  const std::string xml = AStored.nullDefinition
                              ? "NULL"
                              : "CAST(X'" + Hex(AStored.definition) + "' AS " +
                                    (AStored.asText ? "TEXT" : "BLOB") + ")";
  return "INSERT INTO tbQZNSorguListesi (id, otomatik_calistir, saat, son_gonderme_tarihi, xml, "
         "mesaj, cep_telefonu_alani) VALUES (" + std::to_string(AStored.id) + ", " +
         AStored.otomatik + ", " + AStored.saat + ", " + AStored.son + ", " + xml + ", " +
         Quoted(AStored.mesaj) + ", " + Quoted(AStored.telefon) + ");";
}

// Customers 1, 2, 5 and 6 have usable numbers in different spellings. Number 3 is too short and 4
// has none. Customers 1 and 6 share a number once the spaces are dropped, which shows that
// duplicates are not merged.
constexpr const char* kCustomers =
    "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
    "(1, 'Şükrü', 'Güneş', '0532 123 45 67'), (2, 'İpek', 'Çağlar', '(532) 765-43-21'), "
    "(3, 'Can', 'Öz', '12345'), (4, 'Ece', 'Ak', NULL), (5, 'Ali', 'Veli', '+90 532 111 22 33'), "
    "(6, 'Ayşe', 'Kaya', '05321234567');";

// Customers from :ilk to :son, their mobile number as the column telefon.
const std::string kRange = Definition(
    "SELECT sAdi AS ad, sGSM AS telefon FROM tbMusteri WHERE nMusteriID BETWEEN :ilk AND :son "
    "ORDER BY nMusteriID",
    {{"ilk", "1"}, {"son", "2"}});

// Starts each test with one database, firma1, filled with the customers. Tests add stored queries,
// set the clocks, call Run and then read the queue and the last run mark back from the database.
class ScheduledQueries : public BusinessFixture {
 protected:
  ScheduledQueries() {
    FInstall.AddBusinessDb("firma1");
    Sql("firma1", kCustomers);
  }

  void Store(const TStored& AStored, const std::string& ADb = "firma1") { Sql(ADb, StoreSql(AStored)); }
  // Moves both clocks together. A test in which they must differ sets them one by one.
  void At(const DateTime& ANow) {
    FLocalClock.Set(ANow);
    FServerClock.Set(ANow);
  }
  // Makes one pass with a new TSMSCheck, so nothing carries over between runs except what the
  // database and the clocks hold. The returned text names the queries that failed and is empty
  // when none did.
  std::string Run() { return TSMSCheck(Environment()).Execute(); }
  // "gsm|mesaj" of every queued row, in id order.
  std::vector<std::string> Queue(const std::string& ADb = "firma1") {
    std::vector<std::string> rows;
    for (db::ResultSet r = Query(ADb, "SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      rows.push_back(r.AsString("gsm") + "|" + r.AsString("mesaj"));
    return rows;
  }
  // The stored mark of one query as text; a NULL mark reads as an empty string, which the error
  // tests use to see that a query is still unmarked.
  std::string LastRun(int AId, const std::string& ADb = "firma1") {
    return Query(ADb, "SELECT son_gonderme_tarihi FROM tbQZNSorguListesi WHERE id = " +
                          std::to_string(AId))
        .AsString("son_gonderme_tarihi");
  }
};

TEST_F(ScheduledQueries, QueuesOneMessagePerUsableRowFilledFromThatRow) {
  // The spellings differ on purpose: {{ad}} meets the column AD, {{SOYAD}} meets soyad, and "
  // TELEFON " with its blanks meets Telefon. Matching therefore ignores case, and the phone
  // column's name is trimmed.
  Store({.definition = Definition(
             "SELECT nMusteriID AS no, sAdi AS AD, sSoyadi AS soyad, sGSM AS Telefon, 1234.5 AS "
             "tutar, NULL AS bos FROM tbMusteri WHERE nMusteriID >= :ilk ORDER BY nMusteriID",
             {{"ilk", "1"}}),
         .mesaj = "Sayın {{ad}} {{SOYAD}} ({{No}}) {{tutar}} [{{bos}}] O'Neil & <b>",
         .telefon = " TELEFON "});
  At(DateTime::FromParts(2026, 12, 15, 10, 0, 20));
  EXPECT_EQ(Run(), "");
  // Unusable numbers (3, 4) are left out without a word; a number that two rows hold gets two
  // messages; the text is not escaped.
  const std::string tail = " 1234,5 [] O'Neil & <b>";
  // Separators are dropped from the numbers but the prefix stays as written: "(532) 765-43-21"
  // becomes 5327654321 without a leading zero, and "+90 532 111 22 33" keeps its plus sign. The
  // amount 1234.5 is shown with a decimal comma and the NULL column as nothing.
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         "05321234567|Sayın Şükrü Güneş (1)" + tail,
                         "5327654321|Sayın İpek Çağlar (2)" + tail,
                         "+905321112233|Sayın Ali Veli (5)" + tail,
                         "05321234567|Sayın Ayşe Kaya (6)" + tail,
                     }));
  db::ResultSet row = Query("firma1", "SELECT * FROM tbQZNListe");
  EXPECT_EQ(row.AsInteger("mesaj_grubu"), 2);
  EXPECT_EQ(row.AsInteger("durum"), 0);
  EXPECT_EQ(row.AsInteger("hemen_gonder"), 1);
  EXPECT_EQ(row.AsInteger("sms_sayisi"), 1);
  for (const char* column : {"gonderme_baslangic", "gonderme_bitis", "kayit_tarihi"})
    EXPECT_EQ(row.AsString(column), "2026-12-15 10:00:20.000") << column;
  // The mark is the moment of the run, 10:00:20, not the scheduled 10:00:00.
  EXPECT_EQ(LastRun(1), "2026-12-15 10:00:20.000");

  // A second run in the same minute finds the query done for the day.
  At(DateTime::FromParts(2026, 12, 15, 10, 0, 50));
  // Thirty seconds later the minute still matches, so it is the mark of the same day that stops a
  // second set of messages. The mark itself must not move either.
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue().size(), 4u);
  EXPECT_EQ(LastRun(1), "2026-12-15 10:00:20.000");
}

// A query runs when it is automatic, its hour and minute equal the local clock's, and its mark is
// not from the local clock's day. The server clock is given separately to show that it does not
// decide.
TEST_F(ScheduledQueries, RunsInTheStoredMinuteOnceADay) {
  struct Case {
    const char* name;
    // SQL literals that go straight into the stored row.
    std::string saat, otomatik, son;
    DateTime local, server;
    bool runs;
  };
  // The stored seconds are 59 while t1405 stands at second 0, yet the query is due: hour and
  // minute are compared, not the full time. A mark in the future, 20 December against 15 December,
  // does not block it, since the days merely differ.
  const std::string at1405 = "'1899-12-30 14:05:59.000'";
  const DateTime t1405 = DateTime::FromParts(2026, 12, 15, 14, 5, 0);
  const Case cases[] = {
      {"in_the_minute", at1405, "1", "'2026-12-14 14:05:30.000'", t1405, t1405, true},
      {"minute_after", at1405, "1", "'2026-12-14 14:05:30.000'",
       DateTime::FromParts(2026, 12, 15, 14, 6, 10), t1405, false},
      {"other_hour", at1405, "1", "'2026-12-14 14:05:30.000'",
       DateTime::FromParts(2026, 12, 15, 13, 5, 30), t1405, false},
      {"already_ran_today", at1405, "1", "'2026-12-15 14:05:01.000'",
       DateTime::FromParts(2026, 12, 15, 14, 5, 40), t1405, false},
      {"never_ran", at1405, "1", "NULL", t1405, t1405, true},
      {"last_run_in_the_future", at1405, "1", "'2026-12-20 14:05:00.000'", t1405, t1405, true},
      {"not_automatic", at1405, "0", "NULL", t1405, t1405, false},
      {"automatic_other_value", at1405, "2", "NULL", t1405, t1405, false},
      {"automatic_null", at1405, "NULL", "NULL", t1405, t1405, false},
      {"no_time", "NULL", "1", "NULL", t1405, t1405, false},
      // Clocks on either side of midnight: the run earlier in the same minute counts.
      {"server_behind_midnight", "'1899-12-30 00:00:00.000'", "1", "'2026-12-16 00:00:10.000'",
       DateTime::FromParts(2026, 12, 16, 0, 0, 40), DateTime::FromParts(2026, 12, 15, 23, 59, 50),
       false},
      {"server_ahead_midnight", "'1899-12-30 23:59:00.000'", "1", "'2026-12-15 23:59:10.000'",
       DateTime::FromParts(2026, 12, 15, 23, 59, 40), DateTime::FromParts(2026, 12, 16, 0, 0, 5),
       false},
  };
  for (const Case& c : cases) {
    // Every case stores query 1 again, so the row and the messages of the case before must go
    // first; otherwise LastRun and the queue size would mix two cases.
    Sql("firma1", "DELETE FROM tbQZNSorguListesi; DELETE FROM tbQZNListe;");
    Store({.definition = kRange, .saat = c.saat, .son = c.son, .otomatik = c.otomatik});
    // Read back rather than taken from c.son, which is an SQL literal with quotes or the word NULL
    // and could not be compared with the column's text.
    const std::string before = LastRun(1);
    FLocalClock.Set(c.local);
    FServerClock.Set(c.server);
    EXPECT_EQ(Run(), "") << c.name;
    // kRange selects customers 1 and 2, both with usable numbers, so a run queues exactly two
    // messages.
    EXPECT_EQ(Queue().size(), c.runs ? 2u : 0u) << c.name;
    // The mark comes from the local clock. In the midnight cases the server clock is on another
    // day, and judging by it would run the query twice.
    EXPECT_EQ(LastRun(1), c.runs ? c.local.ToIso() : before) << c.name;
  }
}

// Without the mark, a query that finds no rows would be done again by each later run in its
// minute.
TEST_F(ScheduledQueries, AnEmptyResultQueuesNothingAndStillCountsAsRun) {
  Store({.definition = Definition("SELECT sGSM AS telefon FROM tbMusteri WHERE 1 = 0")});
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(LastRun(1), "2026-12-15 10:00:00.000");
}

struct ErrorCase {
  const char* name;
  TStored failing;     // stored as query 2 of three due ones
  // Runs after the three queries are stored, so a trigger it creates meets the run's own writes
  // and not the test's setup.
  std::string sabotage;  // SQL run on firma1 before the run
  // A part of the error text; the rest may come from the database or the XML reader.
  const char* expectedText;
};

// GoogleTest finds this overload by the argument's type and uses it in its output; without it the
// struct would be dumped as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Query 2 with a template starting "q2", so a message that slipped through would be told apart
// from those of queries 1 and 3.
TStored Failing(std::string ADefinition, std::string ATelefon = "telefon") {
  return {.id = 2, .definition = std::move(ADefinition), .mesaj = "q2 {{ad}}", .telefon = std::move(ATelefon)};
}

TStored NoDefinition() {
  TStored stored = Failing("");
  stored.nullDefinition = true;
  return stored;
}

class ScheduledQueryErrors : public ScheduledQueries,
                             public ::testing::WithParamInterface<ErrorCase> {};

// The failing query leaves no message and no mark and is named; the queries before and after
// it in the same minute are done, and so is the next database.
TEST_P(ScheduledQueryErrors, HoldBackOnlyTheFailingQuery) {
  const ErrorCase& c = GetParam();
  FInstall.AddBusinessDb("firma2");
  Sql("firma2", kCustomers);
  Store({.id = 1, .definition = kRange, .mesaj = "q1 {{ad}}"});
  Store(c.failing);
  Store({.id = 3, .definition = kRange, .mesaj = "q3 {{ad}}"});
  Store({.definition = kRange, .mesaj = "f2 {{ad}}"}, "firma2");
  Sql("firma1", c.sabotage);

  const std::string result = Run();
  // With position 0, rfind looks at the start of the text alone, so this checks the prefix that
  // names the query.
  EXPECT_EQ(result.rfind("Zamanlanmış sorgu 2: ", 0), 0u) << result;
  EXPECT_NE(result.find(c.expectedText), std::string::npos) << result;
  // No q2 row may appear, not even the one that message_refused manages to insert before its
  // second is refused. For the delete case the q3 rows also prove that the customers are back.
  EXPECT_EQ(Queue(), (std::vector<std::string>{"05321234567|q1 Şükrü", "5327654321|q1 İpek",
                                               "05321234567|q3 Şükrü", "5327654321|q3 İpek"}));
  EXPECT_EQ(LastRun(1), "2026-12-15 10:00:00.000");
  // Still unmarked, so query 2 stays due for another run in the same minute.
  EXPECT_EQ(LastRun(2), "");
  EXPECT_EQ(LastRun(3), "2026-12-15 10:00:00.000");
  EXPECT_EQ(Queue("firma2").size(), 2u);
  // Whatever the failing query tried to write was rolled back.
  EXPECT_EQ(Query("firma1", "SELECT COUNT(*) AS n FROM tbMusteri WHERE sAdi = 'yazıldı'").AsInteger("n"), 0);
}

// The cases follow the stages of a query: reading the definition, the SQL text, its execution, the
// template and phone column, and the writes. In dynamic_commit the words stand inside a string
// literal and are refused all the same, so the check goes by the text and not by what would be
// executed. The case names become test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduledQueryErrors,
    ::testing::Values(
        ErrorCase{"no_definition", NoDefinition(), "", "Sorgu tanımı okunamadı"},
        ErrorCase{"not_xml", Failing("SELECT 1"), "", "Sorgu tanımı okunamadı"},
        ErrorCase{"malformed", Failing("<OzelSorgu><Sorgu>SELECT 1</OzelSorgu>"), "",
                  "Start-end tags mismatch"},
        ErrorCase{"wrong_root", Failing("<Sorgu>SELECT 1</Sorgu>"), "", "'OzelSorgu' değil"},
        ErrorCase{"mixed_content", Failing("<OzelSorgu><Sorgu>SELECT <x/></Sorgu></OzelSorgu>"), "",
                  "'Sorgu' elemanı"},
        ErrorCase{"stored_sql_fails", Failing(Definition("SELECT * FROM tbYok")), "", "tbYok"},
        ErrorCase{"marker_left",
                  Failing(Definition("SELECT sAdi AS ad, sGSM AS telefon FROM tbMusteri "
                                     "WHERE nMusteriID = :musteri")),
                  "", "parametre var: :musteri"},
        ErrorCase{"phone_column_missing", Failing(kRange, "cep"), "", "telefon sütunu 'cep'"},
        ErrorCase{"placeholder_no_column",
                  {.id = 2, .definition = kRange, .mesaj = "q2 {{ad}} {{soyad}}"}, "",
                  "'mesaj' şablonundaki {{soyad}} sorgunun sonucunda sütun olarak yok"},
        ErrorCase{"blank_template", {.id = 2, .definition = kRange, .mesaj = " "}, "",
                  "'mesaj' şablonu boş"},
        // A query that writes changes nothing: its transaction is rolled back.
        ErrorCase{"update", Failing(Definition("UPDATE tbMusteri SET sAdi = 'yazıldı'")), "",
                  "sorgu satır döndürmedi (bir SELECT olmalı); yaptığı değişiklikler geri alındı"},
        ErrorCase{"delete", Failing(Definition("DELETE FROM tbMusteri")), "",
                  "sorgu satır döndürmedi"},
        ErrorCase{"commit", Failing(Definition("COMMIT")), "", "işlem denetimi var (COMMIT)"},
        ErrorCase{"dynamic_commit",
                  Failing(Definition("SELECT sAdi AS ad, sGSM AS telefon FROM tbMusteri WHERE "
                                     "sAdi <> 'x; commit transaction'")),
                  "", "işlem denetimi var (commit)"},
        // Its first message is written, its second refused: neither stays.
        ErrorCase{"message_refused", Failing(kRange),
                  "CREATE TRIGGER reddet BEFORE INSERT ON tbQZNListe WHEN NEW.mesaj = 'q2 İpek' "
                  "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;",
                  "reddedildi"},
        ErrorCase{"mark_refused", Failing(kRange),
                  "CREATE TRIGGER reddet BEFORE UPDATE ON tbQZNSorguListesi WHEN NEW.id = 2 "
                  "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;",
                  "reddedildi"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A query that writes through RETURNING gives its rows, which are messaged, and changes nothing.
TEST_F(ScheduledQueries, AWritingQueryIsRolledBackAfterItsRowsAreRead) {
  Store({.definition = Definition("UPDATE tbMusteri SET sAdi = 'yazıldı' WHERE nMusteriID = 1 "
                                  "RETURNING sAdi AS ad, sGSM AS telefon"),
         .mesaj = "Sayın {{ad}}"});
  EXPECT_EQ(Run(), "");
  // RETURNING reads the row after the change, so the message carries the new name while the table,
  // checked next, has the old one again.
  EXPECT_EQ(Queue(), (std::vector<std::string>{"05321234567|Sayın yazıldı"}));
  EXPECT_EQ(Query("firma1", "SELECT sAdi FROM tbMusteri WHERE nMusteriID = 1").AsString("sAdi"),
            "Şükrü");
}

// A query whose unit failed is done again whole by a run later in its minute; the query done
// before it is not repeated.
TEST_F(ScheduledQueries, AFailedQueryIsDoneWholeByALaterRunInItsMinute) {
  Store({.id = 1, .definition = kRange, .mesaj = "q1 {{ad}}"});
  Store({.id = 2, .definition = kRange, .mesaj = "q2 {{ad}}"});
  // The trigger lets the first message of query 2 in and refuses the second, so the unit fails
  // halfway.
  Sql("firma1", "CREATE TRIGGER reddet BEFORE INSERT ON tbQZNListe WHEN NEW.mesaj = 'q2 İpek' "
                "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END;");
  EXPECT_NE(Run().find("reddedildi"), std::string::npos);
  // Two and not three: the message to Şükrü from query 2 was undone with the rest of its unit.
  EXPECT_EQ(Queue().size(), 2u);
  Sql("firma1", "DROP TRIGGER reddet;");
  // Forty seconds in, the minute is the same, so query 2 is still due, while query 1 already has
  // today's mark.
  At(DateTime::FromParts(2026, 12, 15, 10, 0, 40));
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Queue(), (std::vector<std::string>{"05321234567|q1 Şükrü", "5327654321|q1 İpek",
                                               "05321234567|q2 Şükrü", "5327654321|q2 İpek"}));
  // The two marks differ: query 1 keeps that of the first run, and query 2 gets the time of the
  // run that succeeded.
  EXPECT_EQ(LastRun(1), "2026-12-15 10:00:00.000");
  EXPECT_EQ(LastRun(2), "2026-12-15 10:00:40.000");
}

struct StoredFormCase {
  const char* name;
  bool throughOdbc;
  bool asText;
  std::string definition;
  const char* expectedText;
};

void PrintTo(const StoredFormCase& c, std::ostream* os) { *os << c.name; }

// Writes the byte order mark FF FE, then each character with a zero high byte, so "A" becomes 41
// 00. That is right for ASCII input only. The braces build a string of two characters, which keeps
// the zero byte.
std::string Utf16LeWithMark(const std::string& AAscii) {
  std::string out = "\xFF\xFE";
  for (const char c : AAscii) out += std::string{c, '\0'};
  return out;
}

// The document whose query gives one row: the name written in it, and a usable number.
std::string NameQuery(const std::string& AName, const std::string& AEncoding = "utf-8") {
  // The encoding is merely declared; the caller must pass the name in bytes of that encoding. The
  // name goes unescaped into both the XML and the SQL literal, so it may hold no quote, < or &.
  return "<?xml version=\"1.0\" encoding=\"" + AEncoding + "\"?><OzelSorgu><Sorgu>SELECT '" + AName +
         "' AS ad, '05321234567' AS telefon</Sorgu></OzelSorgu>";
}

class StoredDefinitionForms : public ScheduledQueries,
                              public ::testing::WithParamInterface<StoredFormCase> {};

// Binary and text columns, each encoding, read through both backends. (The SQLite ODBC
// driver passes statement texts through the driver manager's 8-bit conversion, so the SQL
// sent through it stays ASCII here; values it reads are not affected.)
TEST_P(StoredDefinitionForms, AreReadAndRunAlike) {
  const StoredFormCase& c = GetParam();
  // Points the registered database at the same SQLite file through ODBC, so the data and the
  // expected result do not depend on the backend.
  if (c.throughOdbc)
    RunSql(FInstall.ControlDb(), "UPDATE tbQZNVeriTabani SET sunucu = 'odbc:Driver=SQLite3;Database=" +
                                     FInstall.DbPath("firma1") + "', veritabani = NULL;");
  Store({.definition = c.definition, .mesaj = "Sayın {{ad}}", .asText = c.asText});
  EXPECT_EQ(Run(), "");
  // The expected name is UTF-8 whichever encoding the document was stored in.
  EXPECT_EQ(Queue(), (std::vector<std::string>{"05321234567|Sayın " + std::string(c.expectedText)}));
  EXPECT_EQ(LastRun(1), "2026-12-15 10:00:00.000");
}

// In text_declared_windows1254 the bytes are UTF-8 although the declaration says otherwise;
// obeying it would turn each two-byte letter into two wrong ones. The matching ODBC case has its
// Turkish letters in SorguAdi, so they test the reading without entering the SQL that is sent.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredDefinitionForms,
    ::testing::Values(
        StoredFormCase{"blob_utf8", false, false, NameQuery("Şükrü"), "Şükrü"},
        StoredFormCase{"text_utf8", false, true, NameQuery("Şükrü"), "Şükrü"},
        StoredFormCase{"blob_windows1254", false, false,
                       NameQuery("\xDE\xFCkr\xFC", "windows-1254"), "Şükrü"},
        // A text column gives the document in Unicode whatever its declaration says.
        StoredFormCase{"text_declared_windows1254", false, true, NameQuery("Şükrü", "windows-1254"),
                       "Şükrü"},
        StoredFormCase{"blob_utf16", false, false,
                       Utf16LeWithMark("<OzelSorgu><Sorgu>SELECT 'Ali' AS ad, '05321234567' AS "
                                       "telefon</Sorgu></OzelSorgu>"),
                       "Ali"},
        StoredFormCase{"odbc_blob_utf8", true, false, NameQuery("Ali"), "Ali"},
        StoredFormCase{"odbc_text_utf8", true, true, NameQuery("Ali"), "Ali"},
        StoredFormCase{"odbc_blob_windows1254", true, false, NameQuery("Ali", "windows-1254"), "Ali"},
        StoredFormCase{"odbc_text_declared_windows1254", true, true,
                       "<?xml version=\"1.0\" encoding=\"windows-1254\"?><OzelSorgu><SorguAdi>Şükrü"
                       "</SorguAdi><Sorgu>SELECT 'Ali' AS ad, '05321234567' AS telefon</Sorgu>"
                       "</OzelSorgu>",
                       "Ali"},
        StoredFormCase{"odbc_blob_utf16", true, false,
                       Utf16LeWithMark("<OzelSorgu><Sorgu>SELECT 'Ali' AS ad, '05321234567' AS "
                                       "telefon</Sorgu></OzelSorgu>"),
                       "Ali"}),
    [](const ::testing::TestParamInfo<StoredFormCase>& info) { return std::string(info.param.name); });

// The real program, its local clock set by faketime: the query runs in its minute, once. A
// broken query due in the same minute is named in the run log each time and holds back none.
TEST_F(ScheduledQueries, TheProgramRunsTheQueryInItsMinuteOnly) {
  // The broken query has the lower id, so the sound one must still run after an error.
  Store({.id = 1, .definition = Definition("SELECT * FROM tbYok"), .mesaj = "x",
         .saat = "'1899-12-30 14:05:00.000'"});
  Store({.id = 2, .definition = kRange, .mesaj = "Sayın {{ad}}", .saat = "'1899-12-30 14:05:00.000'"});
  // Lives to the end of the test, since the program is started four times against its address.
  GatewaySimProcess sim;
  FInstall.UseGateway(sim.HostPort());
  struct Step {
    const char* at;
    size_t queued;
  };
  // The first run queues two messages, the second finds the query done for the day, the third is
  // past the minute, and the fourth, a day later, adds two more. The count of 4 also shows that
  // earlier rows stay in the queue table.
  for (const Step step : {Step{"2026-12-15 14:05:20", 2}, Step{"2026-12-15 14:05:50", 2},
                          Step{"2026-12-15 14:06:05", 2}, Step{"2026-12-16 14:05:10", 4}}) {
    const ProgramResult run = FInstall.Run(step.at);
    // A failed query is reported in the log and not through the exit code.
    EXPECT_EQ(run.ExitCode, 0) << step.at;
    // Characters 14 and 15 of "2026-12-15 14:05:20" are the minute. Outside minute 05 neither
    // query is due, so the log text must start with an empty line instead of the error.
    const bool inItsMinute = std::string(step.at).substr(14, 2) == "05";
    EXPECT_EQ(FInstall.LogText().rfind(inItsMinute ? "Zamanlanmış sorgu 1: " : "\r\n", 0), 0u)
        << step.at << ": " << FInstall.LogText();
    EXPECT_EQ(Queue().size(), step.queued) << step.at;
  }
  // The broken query never gets a mark, which is why it is tried and named again in each run of
  // its minute.
  EXPECT_EQ(LastRun(1), "");
  // Compares up to the minute, so the result does not depend on how many seconds the program took
  // to start.
  EXPECT_EQ(LastRun(2).substr(0, 16), "2026-12-16 14:05");
}

// Each parameter in turn replaces its marker throughout the text, with no regard for quotes or
// word ends. Hence ":Tarih2" becomes "01/03/20132", and ":a" becomes ":b + 1" and then "5 + 1"
// when b follows. Of two parameters with one name, the second finds no marker left. A nameless one
// is skipped, as a bare colon would otherwise match in '10:30'.
TEST(BuildQueryText, ReplacesMarkersAsTheParametersSay) {
  struct Case {
    const char* name;
    std::string sorgu;
    std::string parameters;  // Parametre elements
    std::string expected;
  };
  const Case cases[] = {
      {"quotes_stand_in_the_query", "WHERE d = ':tarih'",
       "<Parametre><Adi>tarih</Adi><Value>01/03/2013</Value></Parametre>", "WHERE d = '01/03/2013'"},
      {"case_ignored_and_longer_marker_front_replaced", ":tarih :TARIH :Tarih2",
       "<Parametre><Adi>tarih</Adi><Value>01/03/2013</Value></Parametre>",
       "01/03/2013 01/03/2013 01/03/20132"},
      {"later_parameter_acts_on_earlier_value", "a = :a",
       "<Parametre><Adi>a</Adi><Value>:b + 1</Value></Parametre>"
       "<Parametre><Adi>b</Adi><Value>5</Value></Parametre>",
       "a = 5 + 1"},
      {"value_goes_in_unchanged", "ad = ':ad'",
       "<Parametre><Adi>ad</Adi><Value>O'Neil &amp; Çağ</Value></Parametre>", "ad = 'O'Neil & Çağ'"},
      {"marker_without_parameter_stays", "a = :a AND b = :yok",
       "<Parametre><Adi>a</Adi><Value>1</Value></Parametre>", "a = 1 AND b = :yok"},
      {"parameter_without_name_replaces_nothing", "saat = '10:30'",
       "<Parametre><Value>X</Value></Parametre>", "saat = '10:30'"},
      {"parameter_without_value_leaves_empty_text", "a = ':a'",
       "<Parametre><Adi>a</Adi></Parametre>", "a = ''"},
      {"same_name_twice_first_wins", ":a",
       "<Parametre><Adi>a</Adi><Value>1</Value></Parametre>"
       "<Parametre><Adi>a</Adi><Value>2</Value></Parametre>",
       "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildQueryText("<OzelSorgu><Sorgu>" + c.sorgu + "</Sorgu>" + c.parameters +
                             "</OzelSorgu>"),
              c.expected)
        << c.name;
  // A document without a Sorgu element gives empty text rather than an error, whereas an element
  // nested inside Adi is refused.
  EXPECT_EQ(BuildQueryText("<OzelSorgu/>"), "");
  EXPECT_THROW(BuildQueryText("<OzelSorgu><Parametre><Adi>a<b/></Adi></Parametre></OzelSorgu>"),
               std::runtime_error);
}


// A marker that no parameter or column fills is left standing by both text functions; the run
// itself turns it into an error, as the marker_left and placeholder_no_column cases show.
TEST(FillColumnPlaceholders, FillsFromTheRowsColumnsAsAMessageShowsThem) {
  // The two dates differ in their time part: tarih has one and is shown with it, while gun is at
  // midnight and is shown as a date alone. The monostate is a NULL.
  db::ResultSet row({"AD", "tarih", "gun", "tutar", "bos", "sayi"},
                    {{std::string("Şükrü"), DateTime::FromParts(2013, 3, 1, 14, 5, 9),
                      DateTime::FromParts(2013, 3, 1), Money::Parse("1234.50").value(),
                      std::monostate(), int64_t{42}}});
  // Column names match without regard to case, so {{Ad}} is filled from AD. The amount 1234.50
  // loses its trailing zero and becomes 1234,5, and the names yok and MusteriAdi, which are not
  // columns, keep their braces.
  EXPECT_EQ(FillColumnPlaceholders("{{ad}} {{TARIH}} {{gun}} {{tutar}} [{{bos}}] {{sayi}} "
                                   "{{yok}} {{Ad}} {{MusteriAdi}}",
                                   row, TRegionalSettings::Turkish()),
            "Şükrü 01.03.2013 14:05:09 01.03.2013 1234,5 [] 42 {{yok}} Şükrü {{MusteriAdi}}");
}

}  // namespace
}  // namespace nvq::test
