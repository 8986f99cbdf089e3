// UTF-16 by hand, on the one UTF-8 decoder: iconv would stop at the first bad byte, while a
// log line or an imported value should still come through with a replacement mark.
#include "platform/utf16.h"

#include <cstdint>

#include "platform/utf8.h"

namespace nvq {

void AppendUtf16Le(std::string& out, std::string_view utf8) {
  // Every character takes at most twice its UTF-8 length (a replaced byte: 1 -> 2, a
  // surrogate pair: 4 -> 4), so the text is written into place without growing it.
  const size_t start = out.size();
  out.resize(start + utf8.size() * 2);
  char* at = out.data() + start;
  const auto unit = [&](uint16_t AUnit) {
    *at++ = static_cast<char>(AUnit & 0xFF);
    *at++ = static_cast<char>(AUnit >> 8);
  };
  size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      unit(static_cast<unsigned char>(utf8[pos++]));
      continue;
    }
    const char32_t c = DecodeUtf8(utf8, pos);
    if (c < 0x10000) {
      unit(static_cast<uint16_t>(c));
    } else {
      const char32_t v = c - 0x10000;
      unit(static_cast<uint16_t>(0xD800 | (v >> 10)));
      unit(static_cast<uint16_t>(0xDC00 | (v & 0x3FF)));
    }
  }
  out.resize(static_cast<size_t>(at - out.data()));
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  AppendUtf16Le(out, utf8);
  return out;
}

std::string Utf16LeToUtf8(std::string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const size_t units = utf16.size() / 2;
  const auto unitAt = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                 (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const uint16_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 &&
        unitAt(i + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace nvq
