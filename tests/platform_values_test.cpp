// Platform values and formats: DateTime calendar and OLE dates, Money parsing and rounding,
// the regional formats, text helpers and XML encodings.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/formats.h"
#include "platform/money.h"
#include "platform/text.h"
#include "platform/turkish_case.h"
#include "platform/utf8.h"
#include "platform/xml_encoding.h"

namespace nvq {
namespace {

// Literal inputs go through value types and text functions, and results are compared with
// written-out expectations, mostly from a table whose failure message names the offending input.
// Refusal has two forms: the parsers give back an empty optional, while builders such as
// FromParts, FromOleDate and FromWhole throw, and so does XmlToUtf8 on an encoding it does not
// know. The encoding tests make their 8-bit and UTF-16 inputs with ConvertCharset from UTF-8
// literals. The tests stand alone except for the process-wide C locale, which the last one changes
// and puts back.
TEST(DateTimeValue, PartsIsoAndArithmetic) {
  const DateTime t = DateTime::FromParts(2024, 2, 29, 23, 59, 59, 990);
  EXPECT_EQ(t.ToIso(), "2024-02-29 23:59:59.990");
  EXPECT_EQ(t.AddMilliseconds(10).ToIso(), "2024-03-01 00:00:00.000");
  EXPECT_EQ(t.DateOnly().ToIso(), "2024-02-29 00:00:00.000");
  // The fourth fraction digit is cut off, so .7501 becomes 750 ms.
  EXPECT_EQ(DateTime::ParseIso("2013-03-15T14:05:09.7501"), DateTime::FromParts(2013, 3, 15, 14, 5, 9, 750));
  EXPECT_EQ(DateTime::ParseIso("2013-03-15"), DateTime::FromParts(2013, 3, 15));
  // Each text breaks a different rule: a day the month lacks, day-first order, hour 25, a trailing
  // character, nothing at all.
  for (const char* bad : {"2013-02-30", "15.03.2013", "2013-03-15 25:00", "2013-03-15 10:00:00x", ""})
    EXPECT_FALSE(DateTime::ParseIso(bad)) << bad;
  EXPECT_THROW(DateTime::FromParts(2023, 2, 29), std::invalid_argument);
}

TEST(DateTimeValue, ReadsTimesAndDatesAsPeopleWriteThem) {
  // Both parsers see every row, and no row is accepted by both: a bare time belongs to
  // ParseTimeOfDay, anything with a date to ParseWritten. A bare time lands on 1899-12-30, day
  // zero of the OLE calendar. Hours may have one or two digits but minutes need two, so 9:30
  // passes while 9:5 and 009:30 do not.
  const struct {
    const char* Text;
    const char* TimeOfDay;  // ParseTimeOfDay, "" when refused
    const char* Written;    // ParseWritten, "" when refused
  } cases[] = {
      {"9:30", "1899-12-30 09:30:00.000", ""},
      {" 09:30 ", "1899-12-30 09:30:00.000", ""},
      {"0:00", "1899-12-30 00:00:00.000", ""},
      {"23:59", "1899-12-30 23:59:00.000", ""},
      {"24:00", "", ""},
      {"9:60", "", ""},
      {"9:5", "", ""},
      {"930", "", ""},
      {"009:30", "", ""},
      {"09:30:00", "", ""},
      {"16.12.2026 10:00", "", "2026-12-16 10:00:00.000"},
      {"1.2.2026 9:05:07", "", "2026-02-01 09:05:07.000"},
      {"16.12.2026", "", "2026-12-16 00:00:00.000"},
      {"2026-12-16 9:30", "", "2026-12-16 09:30:00.000"},
      {"2026-12-16T09:30:15.25", "", "2026-12-16 09:30:15.250"},
      {"2026-12-16", "", "2026-12-16 00:00:00.000"},
      {"30.02.2026 10:00", "", ""},
      {"16.12.26 10:00", "", ""},
      {"16/12/2026 10:00", "", ""},
      {"16.12.2026T10:00", "", ""},
      {"16.12.2026 10:00x", "", ""},
      {"2026-1-16", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const std::optional<DateTime> time = DateTime::ParseTimeOfDay(c.Text);
    // A refusal is turned into an empty text, so accepted and refused rows share one comparison.
    EXPECT_EQ(time ? time->ToIso() : "", c.TimeOfDay) << "'" << c.Text << "'";
    const std::optional<DateTime> written = DateTime::ParseWritten(c.Text);
    EXPECT_EQ(written ? written->ToIso() : "", c.Written) << "'" << c.Text << "'";
  }
}

TEST(DateTimeValue, OleDatesRoundTrip) {
  EXPECT_EQ(DateTime::FromOleDate(0).ToIso(), "1899-12-30 00:00:00.000");
  // The whole part counts days from 1899-12-30 and the fraction is the share of a day: 2 days on
  // is 1 January 1900, and 0.25 of 24 hours is 06:00.
  EXPECT_EQ(DateTime::FromOleDate(2.25).ToIso(), "1900-01-01 06:00:00.000");
  // Negative OLE dates count days backwards and the time of day forwards.
  EXPECT_EQ(DateTime::FromOleDate(-1.25).ToIso(), "1899-12-29 06:00:00.000");
  // 08:00:35.123 has no exact binary fraction of a day, so equality after the round trip holds
  // only if the way back settles on the nearest millisecond instead of cutting off.
  const DateTime t = DateTime::FromParts(2026, 3, 21, 8, 0, 35, 123);
  EXPECT_EQ(DateTime::FromOleDate(t.ToOleDate()), t);
  // Converting a double this large to an integer is undefined in C++, so the range has to be
  // checked on the double itself.
  EXPECT_THROW(DateTime::FromOleDate(1e300), std::invalid_argument);
}

TEST(MoneyValue, ParsesExactlyAndRoundsHalfToEven) {
  EXPECT_EQ(Money::Parse("12345678.1234")->ToString(), "12345678.1234");
  EXPECT_EQ(Money::Parse("-0.0001")->Units(), -1);
  // Units are ten-thousandths: 10.25 * 10000 = 102500.
  EXPECT_EQ(Money::Parse("10.25")->Units(), 102500);
  EXPECT_EQ(Money::Parse("1.00005")->Units(), 10000);  // half to even at the fourth decimal
  EXPECT_EQ(Money::Parse("1e3")->Units(), 10'000'000);
  // Parse takes a point as the decimal mark whatever the regional settings; the comma belongs to
  // formatted output only.
  EXPECT_FALSE(Money::Parse("12,50"));
  EXPECT_FALSE(Money::Parse("abc"));
  // RoundHalfEven gives whole amounts, not units. Ties go to the even neighbour on both sides of
  // zero (10.50 to 10, 11.50 to 12, -11.5 to -12), while 10.51 is past the tie and goes up to 11.
  const std::pair<const char*, int64_t> rounding[] = {
      {"10.50", 10}, {"11.50", 12}, {"10.51", 11}, {"-10.5", -10}, {"-11.5", -12}, {"999999999", 999999999}};
  for (const auto& [text, whole] : rounding) EXPECT_EQ(Money::Parse(text)->RoundHalfEven(), whole) << text;
}

// Amounts come from database texts and reals: any length and exponent is read exactly or
// refused, never wrapped.
TEST(MoneyValue, ExtremeTextsAreReadExactlyOrRefused) {
  const std::string tinyFraction = "0." + std::string(139, '0') + "1";
  // Just above half a unit: 1.0000, then 5, 120 zeros and a 1. Judged by the 5 alone it would be a
  // tie and stay at the even 10000, so the digits after it must still be looked at.
  const std::string longHalf = "1.0000" + std::string("5") + std::string(120, '0') + "1";
  // The limit is the 64-bit count of units: 922337203685477.5807 is exactly INT64_MAX units and
  // one ten-thousandth more is refused. Exponents are treated unevenly on purpose of range: 1e400
  // cannot be held and is refused, whereas 1e-400 is a valid number that rounds to 0.
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {tinyFraction, 0},
      {"-" + tinyFraction, 0},
      {longHalf, 10001},                   // a far non-zero digit makes the half round up
      {"1.00015", 10002},                  // half to even
      {"0.00005", 0},
      {"0.000051", 1},
      {"922337203685477.5807", INT64_MAX},
      {"922337203685477.5808", std::nullopt},
      {"-922337203685477.5807", -INT64_MAX},
      {std::string(140, '9'), std::nullopt},
      {"1e400", std::nullopt},
      {"1e-400", 0},
      {"2.5E+2", 2'500'000},
      {"1e", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& [text, units] : cases) {
    const std::optional<Money> parsed = Money::Parse(text);
    // An ASSERT, because it leaves the test on a mismatch; the dereferences below are reached only
    // when both sides hold a value.
    ASSERT_EQ(parsed.has_value(), units.has_value()) << text;
    if (units) {
      EXPECT_EQ(parsed->Units(), *units) << text;
    }
  }
  // The largest whole amount that fits: times 10000 it stays 5807 units below INT64_MAX. One more
  // whole, tried below with a minus sign, would pass the limit.
  EXPECT_EQ(Money::FromWhole(922'337'203'685'477).Units(), 9'223'372'036'854'770'000);
  EXPECT_THROW(Money::FromWhole(1'000'000'000'000'000), std::out_of_range);
  EXPECT_THROW(Money::FromWhole(-922'337'203'685'478), std::out_of_range);
}

TEST(Formats, TurkishAndDefaultRegionalSettings) {
  const TRegionalSettings tr = TRegionalSettings::Turkish();
  // Default-constructed settings write slashes in dates, a comma between thousands and a point
  // before the decimals.
  const TRegionalSettings c;
  const DateTime t = DateTime::FromParts(2013, 3, 5, 14, 5, 9, 750);
  EXPECT_EQ(FormatDate(t, tr), "05.03.2013");
  // The milliseconds follow a colon, not a point.
  EXPECT_EQ(FormatDateTimeMs(t, tr), "05.03.2013 14:05:09:750");
  EXPECT_EQ(FormatDate(t, c), "05/03/2013");
  // Amounts are rounded to two decimals before the sign is chosen: -0.004 becomes 0,00 without a
  // minus, while -0.05 keeps it. 1234567.899 shows the rounding carrying into .90.
  const std::pair<const char*, const char*> amounts[] = {
      {"1234.5", "1.234,50TL"}, {"0", "0,00TL"}, {"1234567.899", "1.234.567,90TL"},
      {"-0.05", "-0,05TL"}, {"-0.004", "0,00TL"}, {"999", "999,00TL"}};
  for (const auto& [amount, text] : amounts) EXPECT_EQ(FormatAmountTL(*Money::Parse(amount), tr), text);
  EXPECT_EQ(FormatAmountTL(*Money::Parse("1234.5"), c), "1,234.50TL");
  EXPECT_EQ(FormatShortDateLongTime(t, tr), "05.03.2013 14:05:09");
  // At exactly midnight the time is left out altogether, so such a moment reads as a plain date.
  EXPECT_EQ(FormatShortDateLongTime(t.DateOnly(), tr), "05.03.2013");
}

// Turkish capitals pair with their own small letters (I with ı, İ with i); on/off and yes/no
// words read the same in any case and with or without Turkish letters.
TEST(TurkishCase, LowerCaseAndOperatorWords) {
  EXPECT_EQ(ToLowerTurkish("AÇIK KAPALI İZİN ŞÜKRÜ ĞÖ Iİ"), "açık kapalı izin şükrü ğö ıi");
  EXPECT_EQ(ToLowerTurkish("Ab\xff"), "ab\xff");  // a byte that is not UTF-8 stays
  // An empty optional means the word is not known, which callers can tell from a clear no. Yes/no
  // words also serve as on/off (EVET is true for both), but not the reverse: "1" or "açık" says
  // nothing to ParseYesNo, and the single letters e and H count only there. Whole words must
  // match, so "onn" is unknown.
  const struct {
    const char* text;
    std::optional<bool> onOff, yesNo;
  } cases[] = {
      {"açık", true, std::nullopt},   {"Açık", true, std::nullopt},  {"AÇIK", true, std::nullopt},
      {"ACIK", true, std::nullopt},   {"acik", true, std::nullopt},  {" ON ", true, std::nullopt},
      {"1", true, std::nullopt},      {"KAPALI", false, std::nullopt}, {"Kapalı", false, std::nullopt},
      {"kapali", false, std::nullopt}, {"OFF", false, std::nullopt}, {"0", false, std::nullopt},
      {"EVET", true, true},           {"Evet", true, true},          {"e", std::nullopt, true},
      {"HAYIR", false, false},        {"hayır", false, false},       {"H", std::nullopt, false},
      {"belki", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
      {"açıkk", std::nullopt, std::nullopt}, {"onn", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseOnOff(c.text), c.onOff) << c.text;
    EXPECT_EQ(ParseYesNo(c.text), c.yesNo) << c.text;
  }
}

TEST(Text, TrimAndCaseInsensitiveReplace) {
  // Trim takes control characters such as 0x01 as well as white space.
  EXPECT_EQ(Trim(" \t\r\nabc \x01"), "abc");
  EXPECT_EQ(ReplaceAllNoCase("{{A}} {{a}} x", "{{a}}", "İ"), "İ İ x");
  // Replaced text is not searched again; otherwise a replacement containing the searched text
  // would never come to an end.
  EXPECT_EQ(ReplaceAllNoCase("aaa", "a", "aa"), "aaaaaa");
  EXPECT_TRUE(EqualsNoCase("RtCd", "rtcd"));
}

TEST(Utf8, DecodesStrictlyAndReplacesOneByteAtATime) {
  struct Case {
    std::string bytes;
    std::u32string characters;
  };
  // Every byte that cannot be part of a well-formed sequence gives one U+FFFD of its own, so E2 82
  // cut off at the end gives two. In the row with C3 the literal is split because a hex escape
  // swallows all hex digits after it, and A is one.
  const Case cases[] = {
      {"a\xC3\xA7\xE2\x82\xBA\xF0\x9F\x98\x80", U"a\u00E7\u20BA\U0001F600"},
      {"\xEF\xBF\xBD", U"\uFFFD"},                          // the replacement mark itself
      {"\x80z", U"\uFFFDz"},                                  // a stray continuation byte
      {"\xC0\x80", U"\uFFFD\uFFFD"},                         // overlong NUL
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},               // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},               // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},     // past U+10FFFF
      {"\xE2\x82", U"\uFFFD\uFFFD"},                         // cut off at the end
      {"\xC3" "A", U"\uFFFDA"},                               // a lead byte, then no continuation
      {"\xFF", U"\uFFFD"},
  };
  for (const Case& c : cases) {
    std::u32string decoded;
    // DecodeUtf8 moves pos forward itself, past a whole character or past one bad byte; the loop
    // ends only because it always advances.
    for (size_t pos = 0; pos < c.bytes.size();) decoded += DecodeUtf8(c.bytes, pos);
    EXPECT_EQ(decoded, c.characters) << c.bytes;
    // The length counts a bad byte as one character, in step with the decoder.
    EXPECT_EQ(Utf8Length(c.bytes), c.characters.size()) << c.bytes;
    // A U+FFFD in the result marks malformed input, except where the input is that character's own
    // encoding.
    const bool wellFormed = c.characters.find(U'\uFFFD') == std::u32string::npos ||
                            c.bytes == "\xEF\xBF\xBD";
    EXPECT_EQ(IsValidUtf8(c.bytes), wellFormed) << c.bytes;
    // Long runs of ASCII around the bytes are passed over several bytes at a time.
    EXPECT_EQ(IsValidUtf8("ASCII ahead, " + c.bytes + " and ASCII behind"), wellFormed) << c.bytes;
    std::string encoded;
    for (const char32_t ch : c.characters) AppendUtf8(encoded, ch);
    // Only well-formed input can be restored: FF decodes to U+FFFD, which is written back as EF BF
    // BD.
    if (wellFormed) {
      EXPECT_EQ(encoded, c.bytes);
    }
  }
}

TEST(XmlEncoding, DeclaredEightBitCodePagesBecomeUtf8) {
  const std::string utf8Body = "<a>Şükrü Güneş</a>";
  const std::string cp1254 = *ConvertCharset(utf8Body, "UTF-8", "CP1254");
  // Only the bytes are converted; the declaration is passed through and still names windows-1254,
  // so whoever reads the result must treat it as UTF-8 and not go by the declaration.
  EXPECT_EQ(XmlToUtf8("<?xml version=\"1.0\" encoding=\"windows-1254\"?>" + cp1254),
            "<?xml version=\"1.0\" encoding=\"windows-1254\"?>" + utf8Body);
  // The same bytes serve again because both code pages give the Turkish letters the same codes.
  EXPECT_EQ(XmlToUtf8("<?xml version='1.0' encoding='ISO-8859-9'?>" + cp1254),
            "<?xml version='1.0' encoding='ISO-8859-9'?>" + utf8Body);
  // No encoding is declared here, so the mark FF FE alone identifies UTF-16LE. The mark is dropped
  // from the result, as is the UTF-8 one below.
  const std::string utf16 = *ConvertCharset("<?xml version=\"1.0\"?>" + utf8Body, "UTF-8", "UTF-16LE");
  EXPECT_EQ(XmlToUtf8("\xFF\xFE" + utf16), "<?xml version=\"1.0\"?>" + utf8Body);
  EXPECT_EQ(XmlToUtf8("\xEF\xBB\xBF" + utf8Body), utf8Body);
  // An unknown declared name is an error, not a reason to try the next source.
  EXPECT_THROW(XmlToUtf8("<?xml version=\"1.0\" encoding=\"klingon-7\"?><a/>"), std::runtime_error);
}

// A byte-order mark or declaration decides, then the carrier's charset, then UTF-8; the 8-bit
// fallback only for bytes that are not UTF-8. "KOÇ’UN" in windows-1254 happens to be valid
// UTF-8 ("KOǒUN"), so only a declaration believed can read it right.
TEST(XmlEncoding, DeclarationThenCarrierThenUtf8ThenFallback) {
  // Ç and ’ are C7 92 in windows-1254, which is also the two-byte UTF-8 form of ǒ.
  const std::string koc = *ConvertCharset("<a>KOÇ’UN</a>", "UTF-8", "CP1254");
  // Here Ş is DE and ü is FC; FC cannot continue a UTF-8 sequence, so these bytes fail the UTF-8
  // check and can reach the fallback.
  const std::string sukru = *ConvertCharset("<a>Şükrü</a>", "UTF-8", "CP1254");
  const std::string declared1254 = "<?xml version=\"1.0\" encoding=\"windows-1254\"?>";
  const std::string declaredUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  struct Case {
    std::string bytes;
    bool carriedAsText;
    const char* carrierCharset;
    const char* fallback8Bit;
    std::string expected;
  };
  // The third row is text already decoded by its carrier: its declaration still says windows-1254,
  // and believing it would convert the UTF-8 bytes a second time. The last row has a declaration
  // and a carrier that disagree, and the declaration wins.
  const Case cases[] = {
      {declared1254 + koc, false, "", "", declared1254 + "<a>KOÇ’UN</a>"},
      {declared1254 + koc, false, "", "CP1254", declared1254 + "<a>KOÇ’UN</a>"},
      {declared1254 + "<a>Şükrü</a>", true, "", "", declared1254 + "<a>Şükrü</a>"},
      {sukru, false, "", "CP1254", "<a>Şükrü</a>"},
      {"<a>Şükrü</a>", false, "", "CP1254", "<a>Şükrü</a>"},
      {sukru, false, "windows-1254", "", "<a>Şükrü</a>"},
      {declaredUtf8 + "<a>Şükrü</a>", false, "windows-1254", "", declaredUtf8 + "<a>Şükrü</a>"},
  };
  for (const Case& c : cases) {
    const TXmlSource source{.CarriedAsText = c.carriedAsText,
                            .CarrierCharset = c.carrierCharset,
                            .Fallback8Bit = c.fallback8Bit};
    EXPECT_EQ(XmlToUtf8(c.bytes, source), c.expected) << c.expected;
  }
}

TEST(CodePage, RunLogKeepsTurkishUnderEveryLocale) {
  const std::string text = "Veri tabanı bağlantısı yapılamadı: İĞŞ";
  std::setlocale(LC_ALL, "C");
  // The C locale names no character set with Turkish letters, yet the log is UTF-8 and the text
  // passes unchanged.
  EXPECT_EQ(RunLogCharset(), "UTF-8");
  EXPECT_EQ(ToRunLogCharset(text), text);
  // setlocale returns null where the system lacks the locale; the check is then skipped, not
  // failed.
  if (std::setlocale(LC_ALL, "tr_TR.ISO-8859-9")) {
    EXPECT_EQ(ToRunLogCharset(text), *ConvertCharset(text, "UTF-8", "ISO-8859-9"));
  }
  if (std::setlocale(LC_ALL, "en_US.ISO-8859-1")) {
    EXPECT_EQ(ToRunLogCharset(text), text);  // Latin-1 cannot hold ğ or ş: stays UTF-8
  }
  // The locale belongs to the whole process, so it is put back for tests that run later.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace nvq
