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

// AText with each character AMap gives another for replaced; the rest, and bytes that are
// not UTF-8, as they were.
template <typename TMap>
std::string Mapped(std::string_view AText, TMap AMap) {
  std::string out;
  out.reserve(AText.size());
  for (size_t at = 0; at < AText.size();) {
    const size_t start = at;
    if (const char32_t replacement = AMap(DecodeUtf8(AText, at)))
      AppendUtf8(out, replacement);
    else
      out.append(AText, start, at - start);
  }
  return out;
}

// Lower case by Turkish rules, then every marked letter as its plain one: "AÇIK", "acik" and
// "ACIK" all read "acik".
std::string Folded(std::string_view AText) {
  return Mapped(ToLowerTurkish(Trim(AText)), [](char32_t c) -> char32_t {
    for (const TPlainLetter& letter : kPlainLetters)
      if (letter.Marked == c) return static_cast<char32_t>(letter.Plain);
    return 0;
  });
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
  return Mapped(AText, [](char32_t c) -> char32_t {
    for (const TLetterPair& letter : kTurkishPairs)
      if (letter.Capital == c) return letter.Small;
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : 0;
  });
}

std::optional<bool> ParseOnOff(std::string_view AText) {
  return Lookup(AText, {"on", "1", "acik", "evet"}, {"off", "0", "kapali", "hayir"});
}

std::optional<bool> ParseYesNo(std::string_view AText) {
  return Lookup(AText, {"evet", "e"}, {"hayir", "h"});
}

}  // namespace nvq
