// Text helpers the system's rules are written in: trimming of blanks and control
// characters, and matching/replacing without regard to ASCII letter case.
#pragma once

#include <string>
#include <string_view>

namespace nvq {

// Removes leading and trailing characters with a code of 32 or less (blanks, tabs, CR, LF ...).
std::string Trim(std::string_view text);
std::string ToLowerAscii(std::string_view text);
// ASCII letters and digits only, whatever the process locale says of other bytes.
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Replaces every occurrence of `from` (matched without regard to ASCII case) by `to`,
// scanning left to right; replaced text is not searched again. An empty `from` changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);
// Reads an optional sign and decimal digits, nothing else; false for any other text or overflow.
bool ParseInt64(std::string_view text, long long& out);
// The five XML-reserved characters & < > ' " written as entities, each once; text that
// already holds entities is escaped again.
std::string EscapeXmlText(std::string_view text);

}  // namespace nvq
