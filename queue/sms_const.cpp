// Template filling and mobile-number cleaning.
#include "queue/sms_const.h"

#include "platform/text.h"

namespace nvq {

// Fills message templates by successive replacement and brings phone numbers to a usable form in
// place. NormalizeGsm relies on KeepPhoneChars to drop blanks and punctuation before it judges by
// length.
std::string FillTemplate(std::string_view templateText, std::string_view musteriAdi,
                         std::string_view musteriSoyadi, std::string_view cocukAdi,
                         std::string_view cocukSoyadi, std::string_view tarih,
                         std::string_view tutar) {
  const std::string_view values[] = {musteriAdi, musteriSoyadi, cocukAdi, cocukSoyadi, tarih, tutar};
  // Stops the build if a placeholder is added without its value; the order of the two lists must
  // still be kept equal by hand.
  static_assert(std::size(values) == kTemplatePlaceholders.size());
  std::string text(templateText);
  for (size_t i = 0; i < kTemplatePlaceholders.size(); ++i)
    text = ReplaceAllNoCase(text, kTemplatePlaceholders[i], values[i]);
  return text;
}

std::string KeepPhoneChars(std::string_view text) {
  std::string out;
  for (const char c : text)
    if ((c >= '0' && c <= '9') || c == '+') out += c;
  return out;
}

// gsm is rewritten even when the answer is false: "532-12" is left as "53212".
bool NormalizeGsm(std::string& gsm) {
  gsm = KeepPhoneChars(gsm);
  if (!gsm.empty() && gsm[0] == '+') return true;
  const size_t length = gsm.size();
  if (length < 10) return false;
  if (length == 10) return gsm[0] == '5';
  if (length == 11) return gsm.rfind("05", 0) == 0;
  if (length == 12) {
    // 905001112233 stays as it is, while 441112223334 becomes +441112223334.
    if (gsm.rfind("90", 0) != 0) gsm.insert(0, "+");
    return true;
  }
  gsm.insert(0, "+");
  return true;
}

}  // namespace nvq
