// Message vocabulary: ordinals, template filling and the mobile-number rule.
#include "queue/sms_const.h"

#include <gtest/gtest.h>

namespace nvq {
namespace {

// Pins the number behind some of the enum values, how a phone number is cleaned and judged, and
// how a template's placeholders are filled. The cleaning and filling tests walk tables of literal
// cases with non-fatal checks that print the input, so one wrong row does not hide the rows after
// it.
TEST(SmsConst, OrdinalsAreTheStoredNumbers) {
  EXPECT_EQ(Ordinal(TMesajGrubu::mgMusteri), 2);
  EXPECT_EQ(Ordinal(TMesajGrubu::mgAlisVeris), 8);
  EXPECT_EQ(Ordinal(TMesajGrubu::mgOnOdemeliSiparis), 10);
  EXPECT_EQ(Ordinal(TMesajDurumu::mdBeklemede), 0);
  EXPECT_EQ(Ordinal(TMesajDurumu::mdRaporAlindi), 3);
}

struct GsmCase {
  const char* before;
  // What the string must hold after the call, for refused numbers as well: "(532) 123-45-67" is
  // cleaned and accepted, "02121234567" is left as it was and refused.
  const char* after;
  bool accepted;
};

TEST(SmsConst, NormalizeGsmCleansAndJudgesNumbers) {
  const GsmCase cases[] = {
      {"0532 123 45 67", "05321234567", true},
      {"(532) 123-45-67", "5321234567", true},
      {"tel: 0532-1234567", "05321234567", true},
      {"4321234567", "4321234567", false},
      {"02121234567", "02121234567", false},
      {"905321234567", "905321234567", true},
      {"445321234567", "+445321234567", true},
      {"4953212345678", "+4953212345678", true},
      {"+90 532 123 45 67", "+905321234567", true},
      {"+", "+", true},
      {"12345", "12345", false},
      {"", "", false},
      {"05+32", "05+32", false},
      {"٠٥٣٢١٢٣٤٥٦٧", "", false},  // other digit scripts are dropped
  };
  for (const GsmCase& c : cases) {
    // A fresh copy for each row, because NormalizeGsm rewrites its argument and returns only the
    // verdict. "445321234567" comes back with a plus in front.
    std::string gsm = c.before;
    EXPECT_EQ(NormalizeGsm(gsm), c.accepted) << c.before;
    EXPECT_EQ(gsm, c.after) << c.before;
  }
}

TEST(SmsConst, KeepPhoneCharsKeepsPlusWhereItStands) {
  EXPECT_EQ(KeepPhoneChars("05+32"), "05+32");
  EXPECT_EQ(KeepPhoneChars("a-b (c)"), "");
}

struct TemplateCase {
  const char* templateText;
  const char* adi;
  const char* tutar;
  const char* expected;
};

// The queue keeps the text as the phone shows it; the document writer escapes it.
TEST(SmsConst, FillTemplateFillsAndLeavesTheTextPlain) {
  // The surname is "Veli" in each row and the three arguments before the amount are empty, so rows
  // vary only the template, first name and amount. Placeholder names match in either case, and one
  // that matches nothing, such as {{Adres}}, stays in the text.
  const TemplateCase cases[] = {
      {"Sayın {{MusteriAdi}} {{MusteriSoyadi}}", "Ali", "", "Sayın Ali Veli"},
      {"{{tutar}} borç", "", "12,50TL", "12,50TL borç"},
      {"A & B <C>", "", "", "A & B <C>"},
      {"Kadıköy'deki {{MusteriAdi}}", "O'Neil & Co \"x\"", "", "Kadıköy'deki O'Neil & Co \"x\""},
      {"{{MusteriAdi}}-{{MUSTERIADI}}", "Şükrü", "", "Şükrü-Şükrü"},
      {"{{Adres}}", "Ali", "", "{{Adres}}"},
      {"", "Ali", "", ""},
      // A value holding a later placeholder is filled by that later step.
      {"{{MusteriAdi}}", "{{Tutar}}", "5TL", "5TL"},
      {"&amp;", "", "", "&amp;"},
  };
  for (const TemplateCase& c : cases)
    EXPECT_EQ(FillTemplate(c.templateText, c.adi, "Veli", "", "", "", c.tutar), c.expected)
        << c.templateText;
}

}  // namespace
}  // namespace nvq
