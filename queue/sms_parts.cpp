// Counting parts: each character's cost in the cheapest encoding that holds the whole text,
// then packing the costs into parts.
#include "queue/sms_parts.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/utf16.h"

namespace nvq {
namespace {

// The GSM 7-bit default alphabet beyond printable ASCII, and the ASCII it lacks.
constexpr char32_t kGsmNonAscii[] = {
    0x00A3, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00C7, 0x00D8, 0x00F8, 0x00C5,
    0x00E5, 0x0394, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398, 0x039E,
    0x00C6, 0x00E6, 0x00DF, 0x00C9, 0x00A4, 0x00A1, 0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7,
    0x00BF, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0};
// The default extension table (reached through the escape, two septets).
constexpr char32_t kGsmExtension[] = {0x000C, '^', '{', '}', '\\', '[', '~', ']', '|', 0x20AC};
// What the Turkish single-shift table adds to it.
constexpr char32_t kTurkishShift[] = {0x011E, 0x0130, 0x015E, 0x00E7, 0x011F, 0x0131, 0x015F};

template <size_t N>
bool In(const char32_t (&ATable)[N], char32_t ACharacter) {
  return std::find(std::begin(ATable), std::end(ATable), ACharacter) != std::end(ATable);
}

bool InGsmAlphabet(char32_t c) {
  if (c == '\n' || c == '\r') return true;
  // Printable ASCII, less the backquote and the characters of the extension table.
  if (c >= 0x20 && c < 0x7F) return c != '`' && !In(kGsmExtension, c);
  return In(kGsmNonAscii, c);
}

// Code points and UTF-16 units of the text (invalid bytes as U+FFFD, one unit).
struct TCharacter {
  char32_t Code;
  int Units;
};

std::vector<TCharacter> Characters(std::string_view AText) {
  const std::string utf16 = Utf8ToUtf16Le(AText);
  std::vector<TCharacter> characters;
  characters.reserve(utf16.size() / 2);
  const auto unit = [&](size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                 (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < utf16.size() / 2; ++i) {
    const char32_t first = unit(i);
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < utf16.size() / 2) {
      characters.push_back({0x10000 + ((first - 0xD800) << 10) + (unit(i + 1) - 0xDC00), 2});
      ++i;
    } else {
      characters.push_back({first, 1});
    }
  }
  return characters;
}

int Pack(const std::vector<int>& ACosts, int ASingle, int APart) {
  int total = 0;
  for (const int cost : ACosts) total += cost;
  if (total <= ASingle) return 1;
  int parts = 1, used = 0;
  for (const int cost : ACosts) {
    if (used + cost > APart) {
      ++parts;
      used = 0;
    }
    used += cost;
  }
  return parts;
}

}  // namespace

int SmsParts(std::string_view AText, bool ATurkishShift) {
  const std::vector<TCharacter> characters = Characters(AText);
  const auto septets = [&](bool ATurkish) -> std::optional<std::vector<int>> {
    std::vector<int> costs;
    costs.reserve(characters.size());
    for (const TCharacter& c : characters) {
      if (InGsmAlphabet(c.Code)) costs.push_back(1);
      else if (In(kGsmExtension, c.Code) || (ATurkish && In(kTurkishShift, c.Code))) costs.push_back(2);
      else return std::nullopt;
    }
    return costs;
  };
  if (const auto costs = septets(false)) return Pack(*costs, 160, 153);
  if (ATurkishShift)
    if (const auto costs = septets(true)) return Pack(*costs, 155, 149);
  std::vector<int> units;
  units.reserve(characters.size());
  for (const TCharacter& c : characters) units.push_back(c.Units);
  return Pack(units, 70, 67);
}

}  // namespace nvq
