// Parts a text takes, against texts counted by hand: each alphabet's limits alone and
// concatenated, characters that take two places, and a character that would straddle parts.
#include <gtest/gtest.h>

#include <string>

#include "queue/sms_parts.h"

namespace nvq {
namespace {

std::string Times(int ACount, const std::string& AText) {
  std::string text;
  for (int i = 0; i < ACount; ++i) text += AText;
  return text;
}

TEST(SmsParts, CountsAsTheHandsetIsSent) {
  const std::string euro = "€", s = "ş", smile = "\xF0\x9F\x98\x80";  // U+1F600
  struct Case {
    const char* name;
    std::string text;
    bool turkishShift;
    int parts;
  } cases[] = {
      {"empty", "", false, 1},
      // GSM 7-bit: 160 alone, 153 a part.
      {"gsm 160", Times(160, "a"), false, 1},
      {"gsm 161", Times(161, "a"), false, 2},
      {"gsm 153x2", Times(306, "a"), false, 2},
      {"gsm 153x2+1", Times(307, "a"), false, 3},
      {"gsm letters of the table", "Öö Üü Ç @£$¥ èéùìò ÄÑ§¿ äñà ΔΦΓ", false, 1},
      // Extension characters take two septets.
      {"extension at 160", Times(158, "a") + euro, false, 1},
      {"extension at 161", Times(159, "a") + euro, false, 2},
      {"braces count twice", Times(80, "{"), false, 1},
      {"braces count twice, 81", Times(81, "}"), false, 2},
      // 152 + 2 + 152 = 306 septets, yet the escape cannot be split: the € opens part 2.
      {"extension at a part boundary", Times(152, "a") + euro + Times(152, "a"), false, 3},
      {"extension fitting a part's end", Times(151, "a") + euro + Times(153, "a"), false, 2},
      // Not in the GSM alphabet: UCS-2, 70 alone, 67 a part.
      {"ucs2 70", Times(70, s), false, 1},
      {"ucs2 71", Times(71, s), false, 2},
      {"ucs2 67x2", Times(134, s), false, 2},
      {"ucs2 67x2+1", Times(135, s), false, 3},
      {"one dotless i makes all ucs2", Times(69, "a") + "ı", false, 1},
      {"one dotless i makes all ucs2, 71", Times(70, "a") + "ı", false, 2},
      {"backquote is not gsm", Times(70, "a") + "`", false, 2},
      {"tab is not gsm", Times(70, "a") + "\t", false, 2},
      {"small c cedilla is not gsm", "ç" + Times(159, "a"), false, 3},
      // Outside the BMP: two UTF-16 units, never split.
      {"emoji at 70", Times(68, "a") + smile, false, 1},
      {"emoji at 71", Times(69, "a") + smile, false, 2},
      {"emoji at a part boundary", Times(66, s) + smile + Times(66, s), false, 3},
      // Turkish single-shift: its letters take two septets and its indicator three octets of
      // the header, 155 alone and 149 a part.
      {"turkish 155", "İ" + Times(153, "a"), true, 1},
      {"turkish 156", "İ" + Times(154, "a"), true, 2},
      {"turkish 149x2", "ğ" + Times(296, "a"), true, 2},
      {"turkish 149x2+1", "ğ" + Times(297, "a"), true, 3},
      {"turkish letters twice", Times(77, s), true, 1},
      {"turkish letters twice, 78", Times(78, s), true, 2},
      {"plain gsm keeps 160 with the table on", Times(160, "a"), true, 1},
      {"turkish and euro", "ş" + Times(150, "a") + euro, true, 1},
      {"ellipsis is in no table", "ş…" + Times(60, "a"), true, 1},
      {"ellipsis is in no table, 71", "ş…" + Times(69, "a"), true, 2},
      // A store summary of 230 characters with ş and İ: 67 + 67 + 67 + 29.
      {"summary of four stores",
       Times(4, "Depo: Kadıköy; Ciro: 12.345,67TL; Satış: 120; İade: 3, ") + "Depo: Moda", false, 4},
      // 80 characters; on the table 90 septets (ı İ ğ ş ç two each).
      {"a greeting as typed",
       "Sayın İpek Öztürk, Kadıköy'deki mağazamızdan alışverişiniz için teşekkür ederiz.", false, 2},
      {"the same on the turkish table",
       "Sayın İpek Öztürk, Kadıköy'deki mağazamızdan alışverişiniz için teşekkür ederiz.", true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SmsParts(c.text, c.turkishShift), c.parts) << c.name;
}

}  // namespace
}  // namespace nvq
