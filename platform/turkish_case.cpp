// One table of letter pairs; the words are compared in a folded form so that one written with
// or without Turkish letters, in either case, reads the same.
#include "platform/turkish_case.h"

#include "platform/text.h"
#include "platform/utf8.h"

namespace nvq {
namespace {

// Capital and small letters of the Turkish alphabet beyond ASCII, and the dotted capital I.
struct TLetterPair {
  char32_t Capital;
  char32_t Small;
};
constexpr TLetterPair kTurkishPairs[] = {
    {U'Ç', U'ç'}, {U'Ğ', U'ğ'}, {U'İ', U'i'}, {U'I', U'ı'}, {U'Ö', U'ö'}, {U'Ş', U'ş'}, {U'Ü', U'ü'},
    {U'Â', U'â'}, {U'Î', U'î'}, {U'Û', U'û'},
};

// The small letters with Turkish marks and their plain ASCII letters.
struct TPlainLetter {
  char32_t Marked;
  char Plain;
};
constexpr TPlainLetter kPlainLetters[] = {
    {U'ç', 'c'}, {U'ğ', 'g'}, {U'ı', 'i'}, {U'ö', 'o'}, {U'ş', 's'}, {U'ü', 'u'},
    {U'â', 'a'}, {U'î', 'i'}, {U'û', 'u'},
};

// Lower case by Turkish rules, then every marked letter as its plain one: "AÇIK", "acik" and
// "ACIK" all read "acik".
std::string Folded(std::string_view AText) {
  const std::string lower = ToLowerTurkish(Trim(AText));
  std::string folded;
  for (size_t at = 0; at < lower.size();) {
    const size_t start = at;
    const char32_t c = DecodeUtf8(lower, at);
    const TPlainLetter* plain = nullptr;
    for (const TPlainLetter& letter : kPlainLetters)
      if (letter.Marked == c) plain = &letter;
    if (plain)
      folded += plain->Plain;
    else
      folded.append(lower, start, at - start);
  }
  return folded;
}

std::optional<bool> Lookup(std::string_view AText, std::initializer_list<const char*> AYes,
                           std::initializer_list<const char*> ANo) {
  const std::string folded = Folded(AText);
  for (const char* word : AYes)
    if (folded == word) return true;
  for (const char* word : ANo)
    if (folded == word) return false;
  return std::nullopt;
}

}  // namespace

std::string ToLowerTurkish(std::string_view AText) {
  std::string lower;
  lower.reserve(AText.size());
  for (size_t at = 0; at < AText.size();) {
    const size_t start = at;
    const char32_t c = DecodeUtf8(AText, at);
    const TLetterPair* pair = nullptr;
    for (const TLetterPair& letter : kTurkishPairs)
      if (letter.Capital == c) pair = &letter;
    if (pair)
      AppendUtf8(lower, pair->Small);
    else if (c >= U'A' && c <= U'Z')
      lower += static_cast<char>(c - U'A' + U'a');
    else
      lower.append(AText, start, at - start);  // also a byte that is not UTF-8, as it was
  }
  return lower;
}

std::optional<bool> ParseOnOff(std::string_view AText) {
  return Lookup(AText, {"on", "1", "acik", "evet"}, {"off", "0", "kapali", "hayir"});
}

std::optional<bool> ParseYesNo(std::string_view AText) {
  return Lookup(AText, {"evet", "e"}, {"hayir", "h"});
}

}  // namespace nvq
