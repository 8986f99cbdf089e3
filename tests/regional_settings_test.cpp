// The one formatting step of message texts: separators from the process locale (with the
// Turkish date convention), the optional BolgeselAyarlar element of Settings.xml over them,
// and the real program writing a prepaid-order message with what they give.
#include <gtest/gtest.h>

#include <clocale>

#include "db/sqlite_connection.h"
#include "dispatcher/settings_file.h"
#include "platform/formats.h"
#include "tests/support/business_db.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/postilla_install.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

// Formatting depends on settings read from the process locale, so each pass sets the locale first
// and only then calls FromProcessLocale. A settings object taken before the switch would describe
// the previous case.
TEST(RegionalSettings, ProcessLocaleGivesTheDatesItsUsersWrite) {
  struct Case {
    const char* locale;
    const char* date;
    const char* amount;
  };
  const DateTime day = DateTime::FromParts(2026, 12, 16, 9, 5);
  // Parse takes '.' as the decimal point whatever locale is set. The single decimal given here
  // comes back as two, "567,50" or "567.50".
  const Money amount = *Money::Parse("1234567.5");
  // Both Turkish encodings must give the same text. The C locale defines no thousands separator of
  // its own, so the ',' expected there comes from TRegionalSettings and not from the C library.
  for (const Case c : {Case{"tr_TR.UTF-8", "16.12.2026", "1.234.567,50TL"},
                       Case{"tr_TR.ISO-8859-9", "16.12.2026", "1.234.567,50TL"},
                       Case{"C", "16/12/2026", "1,234,567.50TL"}}) {
    // setlocale returns null for a locale that is not installed and leaves the current one in
    // force. Without stopping here, the expectations below would test the previous case's locale.
    ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr)
        << c.locale << " missing (scripts/install-deps.sh makes it)";
    const TRegionalSettings regional = TRegionalSettings::FromProcessLocale();
    EXPECT_EQ(FormatDate(day, regional), c.date) << c.locale;
    EXPECT_EQ(FormatAmountTL(amount, regional), c.amount) << c.locale;
    EXPECT_EQ(regional.TimeSeparator, ':') << c.locale;
  }
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  // FromParts was given no seconds, so they print as 00, and the hour 9 is padded to 09.
  EXPECT_EQ(FormatShortDateLongTime(day, TRegionalSettings::FromProcessLocale()), "16.12.2026 09:05:00");
  // The locale belongs to the whole process, so it is put back to the C locale a program starts
  // with. Otherwise tests run later in this process would inherit the Turkish one.
  std::setlocale(LC_ALL, "C");
}

// The base settings are passed in as Turkish(), so these results do not depend on the locale of
// the test process. A separator that is absent, empty or refused keeps its Turkish value while the
// others still apply.
TEST(RegionalSettings, SettingsFileOverridesSeparatorsOneByOne) {
  struct Case {
    const char* element;
    const char* date;    // of 16 December 2026
    const char* amount;  // of 1234.5
    const char* problem; // "" when none
  };
  // Blanks around a value are dropped, so " - " gives '-', but a no-break space counts as a
  // character and is a valid thousands separator even though it takes two bytes in UTF-8. The last
  // row sets only the decimal separator to '.', which collides with the Turkish thousands
  // separator; the amount then keeps the Turkish pair, 1.234,50.
  const Case cases[] = {
      {"", "16.12.2026", "1.234,50TL", ""},
      {"<BolgeselAyarlar/>", "16.12.2026", "1.234,50TL", ""},
      {"<BolgeselAyarlar><TarihAyirici>/</TarihAyirici><OndalikAyirici>.</OndalikAyirici>"
       "<BinlikAyirici>,</BinlikAyirici></BolgeselAyarlar>", "16/12/2026", "1,234.50TL", ""},
      {"<BolgeselAyarlar><TarihAyirici> - </TarihAyirici><BinlikAyirici></BinlikAyirici>"
       "</BolgeselAyarlar>", "16-12-2026", "1.234,50TL", ""},
      {"<BolgeselAyarlar><BinlikAyirici>\u00A0</BinlikAyirici></BolgeselAyarlar>", "16.12.2026",
       "1\u00A0234,50TL", ""},
      {"<BolgeselAyarlar><TarihAyirici>ab</TarihAyirici></BolgeselAyarlar>", "16.12.2026",
       "1.234,50TL", "BolgeselAyarlar/TarihAyirici değeri 'ab' kullanılamaz"},
      {"<BolgeselAyarlar><TarihAyirici>%</TarihAyirici></BolgeselAyarlar>", "16.12.2026",
       "1.234,50TL", "TarihAyirici değeri '%'"},
      {"<BolgeselAyarlar><TarihAyirici>\u00B7</TarihAyirici></BolgeselAyarlar>", "16.12.2026",
       "1.234,50TL", "TarihAyirici değeri '\u00B7'"},
      {"<BolgeselAyarlar><OndalikAyirici>5</OndalikAyirici></BolgeselAyarlar>", "16.12.2026",
       "1.234,50TL", "OndalikAyirici değeri '5'"},
      {"<BolgeselAyarlar><OndalikAyirici>.</OndalikAyirici></BolgeselAyarlar>", "16.12.2026",
       "1.234,50TL", "ondalık ve binlik ayırıcısı aynı ('.')"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    WriteFile(folder.File("Settings.xml"), std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                                       "<Ayarlar><VeriTabani/>") + c.element + "</Ayarlar>");
    // A fresh list for each case, so that the count checked below covers this case's problems
    // alone.
    std::vector<std::string> problems;
    const TRegionalSettings regional = RegionalSettingsOf(
        ReadSettingsFile(folder.File("Settings.xml")), TRegionalSettings::Turkish(), problems);
    EXPECT_EQ(FormatDate(DateTime::FromParts(2026, 12, 16), regional), c.date) << c.element;
    EXPECT_EQ(FormatAmountTL(*Money::Parse("1234.5"), regional), c.amount) << c.element;
    // An empty problem string has the terminating zero as its first character, which reads as
    // false.
    if (*c.problem) {
      // This must stop the test on a mismatch, because the next line indexes the first problem.
      ASSERT_EQ(problems.size(), 1u) << c.element;
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    } else {
      // The streamed text is evaluated only when the expectation fails, and then the list has an
      // element, so at(0) does not throw on the good path.
      EXPECT_TRUE(problems.empty()) << c.element << ": " << problems.at(0);
    }
  }
  // Two bytes that make no character (a lead byte, then a letter) in a file that declares
  // UTF-8: the whole file is refused, not just the separator.
  WriteFile(folder.File("Settings.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><Ayarlar><VeriTabani/>"
                                         "<BolgeselAyarlar><BinlikAyirici>\xC3" "A</BinlikAyirici>"
                                         "</BolgeselAyarlar></Ayarlar>");
  // A value that cannot be used is only reported in the problem list, whereas a file that cannot
  // be decoded raises an exception before any setting is looked at.
  EXPECT_THROW(ReadSettingsFile(folder.File("Settings.xml")), std::runtime_error);
}

// The real program under the Turkish locale: the message shows 14.12.2026 and 1.234,50TL unless
// Settings.xml says otherwise; a setting it cannot use is named in the run log.
TEST(RegionalSettingsProgram, MessagesUseTheLocaleAndTheSettingsFile) {
  struct Case {
    const char* element;
    const char* text;
    // The whole run log, compared exactly. A run with nothing to report leaves just one line
    // break.
    const char* log;
  };
  const Case cases[] = {
      {"", "14.12.2026 1.234,50TL", "\r\n"},
      {"<BolgeselAyarlar><TarihAyirici>/</TarihAyirici><OndalikAyirici>.</OndalikAyirici>"
       "<BinlikAyirici>,</BinlikAyirici></BolgeselAyarlar>", "14/12/2026 1,234.50TL", "\r\n"},
      {"<BolgeselAyarlar><OndalikAyirici>virgül</OndalikAyirici></BolgeselAyarlar>",
       "14.12.2026 1.234,50TL",
       "\r\nAyar dosyası: BolgeselAyarlar/OndalikAyirici değeri 'virgül' kullanılamaz (harf ya da "
       "rakam olmayan tek bir işaret olmalı); bölgesel ayar kullanıldı\r\n"},
  };
  GatewaySimProcess sim;
  for (const Case& c : cases) {
    // A new installation for each case keeps its database to one order, so the queue read at the
    // end holds this case's message alone.
    PostillaInstall install;
    install.WriteSettings(PostillaInstall::ControlVeriTabani() + c.element + "<Gateway><Sunucu>" +
                          sim.HostPort() + "</Sunucu></Gateway>");
    install.AddBusinessDb("firma1");
    // The invoice is dated the 14th and the approval the 15th. The expected text shows the 14th,
    // so {{Tarih}} is filled from dteFaturaTarihi, and {{Tutar}} from lNetTutar, 1234.5.
    RunSql(install.DbPath("firma1"),
           "INSERT INTO tbQZNOnOdemeliSiparis (aktif, mesaj) VALUES (1, '{{Tarih}} {{Tutar}}');"
           "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (1, 'A', 'B', '05321234567');"
           "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteFaturaTarihi, lNetTutar) "
           "VALUES (100, 1, '2026-12-14 00:00:00.000', 1234.5);"
           "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, dteOnayTarihi, "
           "sAciklama) VALUES (1, 100, 0, '2026-12-15 00:00:00.000', '1');");
    // LC_ALL is set in the environment of the started program and outranks the other locale
    // variables there. The fake clock puts the run on the approval day of the order. Even the case
    // with the unusable separator must end with exit code 0.
    const ProgramResult run =
        RunProgram({install.ProgramFolder() + "/postilla"},
                   WithFakeClock("2026-12-15 10:20:00",
                                 {{"NVQ_LOG_DIR", install.LogFolder()}, {"LC_ALL", "tr_TR.UTF-8"}}));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(install.LogText(), c.log) << c.element;
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(db::SqliteSettings(install.DataFolder(), "firma1"), clock);
    connection->Connect();
    EXPECT_EQ(connection->Query("SELECT mesaj FROM tbQZNListe").AsString("mesaj"), c.text) << c.element;
  }
}

}  // namespace
}  // namespace nvq::test
