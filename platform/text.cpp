// ASCII case folding and trimming; UTF-8 bytes above 127 pass through untouched.
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nvq {
namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How many bytes longer the text grows where EscapeXmlText writes a reference for a byte.
struct TXmlReferenceGrowth {
  unsigned char Bytes[256] = {};
  constexpr TXmlReferenceGrowth() {
    Grows('&', 4);   // &amp;
    Grows('<', 3);   // &lt;
    Grows('>', 3);   // &gt;
    Grows('\'', 5);  // &apos;
    Grows('"', 5);   // &quot;
  }
  constexpr void Grows(unsigned char c, unsigned char ABytes) { Bytes[c] = ABytes; }
  constexpr unsigned char operator[](unsigned char c) const { return Bytes[c]; }
};
constexpr TXmlReferenceGrowth kXmlReferenceGrowth;
}  // namespace

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case, compared a word at a time
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;  // text before this is in out
  const char first = LowerAscii(from.front());
  for (size_t pos = 0; pos + from.size() <= text.size();) {
    if (LowerAscii(text[pos]) == first && EqualsNoCase(text.substr(pos, from.size()), from)) {
      out.append(text.substr(copied, pos - copied));
      out.append(to);
      pos += from.size();
      copied = pos;
    } else {
      ++pos;
    }
  }
  out.append(text.substr(copied));
  return out;
}

bool ParseInt64(std::string_view text, long long& out) {
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  if (pos == text.size()) return false;
  for (size_t i = pos; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const std::string copy(text);
  errno = 0;
  out = std::strtoll(copy.c_str(), nullptr, 10);
  return errno != ERANGE;
}

std::string EscapeXmlText(std::string_view text) {
  // Measured first, then written in place: a long text (a whole document inside an envelope)
  // is not grown again and again.
  size_t size = text.size();
  for (const char c : text) size += kXmlReferenceGrowth[static_cast<unsigned char>(c)];
  std::string out(size, '\0');
  char* next = out.data();
  // A literal's size is known here, so each copy is a store or two.
  const auto put = [&next](const auto& AReference) {
    std::memcpy(next, AReference, sizeof AReference - 1);
    next += sizeof AReference - 1;
  };
  for (const char c : text) {
    if (kXmlReferenceGrowth[static_cast<unsigned char>(c)] == 0) {
      *next++ = c;
      continue;
    }
    switch (c) {
      case '&': put("&amp;"); break;
      case '<': put("&lt;"); break;
      case '>': put("&gt;"); break;
      case '\'': put("&apos;"); break;
      default: put("&quot;"); break;
    }
  }
  return out;
}

}  // namespace nvq
