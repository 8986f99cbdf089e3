// UTF-8, the encoding every text of the system is held in: decoding and encoding one
// character, and the checks and counts built on them. Code that needs to know where a
// character of UTF-8 begins or ends asks here rather than looking at bits itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nvq {

// U+FFFD, what a byte that begins no well-formed character decodes to.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// DecodeUtf8 for a text[pos] that is not ASCII.
char32_t DecodeUtf8Sequence(std::string_view text, size_t& pos);

// Decodes the character that begins at text[pos] (pos < text.size()) and moves pos past it.
// A byte that begins no well-formed character (a stray continuation byte, a cut-off sequence,
// an overlong form, a surrogate, a value past U+10FFFF) gives U+FFFD and moves pos by that one
// byte, so a loop over a text always moves forward. ASCII, most of any XML document or SQL
// text, is decoded in place.
inline char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  return DecodeUtf8Sequence(text, pos);
}
// Appends the UTF-8 form of c (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);
// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// How many characters the text holds; a byte that begins no well-formed character counts as one.
size_t Utf8Length(std::string_view text);

}  // namespace nvq
