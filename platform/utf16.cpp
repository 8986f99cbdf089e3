// Hand-written UTF-8/UTF-16 conversion: iconv would stop at the first bad byte, while
// a log line or an imported value should still come through with a replacement mark.
#include "platform/utf16.h"

#include <cstdint>

namespace nvq {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[pos]; advances pos. Invalid input gives U+FFFD and
// consumes a single byte, so decoding always moves forward.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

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
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    if (DecodeUtf8(text, pos) == kReplacement && pos == start + 1) return false;
  }
  return true;
}

}  // namespace nvq
