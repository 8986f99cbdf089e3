// How many SMS parts a text takes on the way to the phone: the encoding a handset would be
// sent (GSM 7-bit, GSM 7-bit with the Turkish single-shift table, or UCS-2) and the room a
// part has in that encoding, alone or as one part of a concatenated message.
#pragma once

#include <string_view>

namespace nvq {

// The column of tbQZNSMSAyarlari that says the gateway account sends with the Turkish
// single-shift table (1); anything else, or no such column, means it does not.
inline constexpr const char* kTurkceKaydirmaSutunu = "turkce_kaydirma";

// The number of parts AText (UTF-8) takes; 1 for an empty text.
// - Every character in the GSM 7-bit alphabet or its extension table (^ { } [ ] ~ \ | € and
//   form feed, two septets each): 160 septets alone, 153 a part when concatenated.
// - Otherwise, when ATurkishShift (the gateway uses the Turkish national language single-shift
//   table of 3GPP TS 23.038) and every character is in the GSM alphabet or that table (which
//   adds Ğ ğ İ ı Ş ş ç, two septets each): the table's indicator takes three octets of the
//   header, leaving 155 septets alone and 149 a part.
// - Otherwise UCS-2: 70 UTF-16 units alone, 67 a part; a character outside the Basic
//   Multilingual Plane takes two. Bytes that are not valid UTF-8 count as one unit each.
// A character never straddles two parts: one that does not fit in what is left of a part
// begins the next.
int SmsParts(std::string_view AText, bool ATurkishShift = false);

}  // namespace nvq
