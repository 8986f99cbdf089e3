// The text form of one key's values file: parsing what an administrator wrote and writing
// it back in the same form. Kept apart from the store so the format has one owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace nvq {

// The largest values file the store reads.
inline constexpr size_t kValuesFileLimit = 16 * 1024 * 1024;

// The registry's type numbers of the types the store names.
enum : uint32_t { kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4 };

// The type number N of a type written "hex(N)": hexadecimal digits in any letter case,
// leading zeros allowed, as the registry editor reads them ("hex(01)" is 1, "hex(B)" 11).
// nullopt when AType has another form or N does not fit 32 bits.
std::optional<uint32_t> ParseHexTypeName(std::string_view AType);
// The value of registry type AType holding the raw bytes ABytes, as the store keeps it:
// types 1 and 2 as their UTF-16LE text up to the first NUL (what a program reading the
// string gets), 3 as binary, 4 as the little-endian number of its 4 bytes, any other type
// as raw bytes of that type. Throws std::invalid_argument with the reason for a type-4
// value that is not 4 bytes long.
TRegValue RegValueFromData(std::string AName, uint32_t AType, const std::vector<uint8_t>& ABytes);

// Parses a values file. Lines: blank, "# comment", or
//   "name" = sz:"text" | expand_sz:"text" | dword:number | binary:hex bytes | hex(T):hex bytes
// Quoted texts take the escapes \\ \" \n \r \t \xHH. A dword is decimal (a minus sign is
// taken as the two's complement) or hexadecimal with 0x. Binary bytes are pairs of hex
// digits separated by blanks or commas. hex(T) holds the raw bytes of a value of registry
// type T (ParseHexTypeName): hex(7) multi-string, hex(b) QWORD ... are kept as they are,
// T 1 to 4 become the named types (RegValueFromData). Throws ERegistryException naming
// AFileName and the line for anything else, and for a value name given twice (in any
// letter case).
std::vector<TRegValue> ParseValuesFile(std::string_view AText, const std::string& AFileName);
// The file text for these values, headed by a comment naming the key.
std::string FormatValuesFile(const std::vector<TRegValue>& AValues, const std::string& AKeyPath);
// FormatValuesFile, checked against the store's reader: throws ERegistryException with
// the reason when the text would not be read back as AValues (larger than
// kValuesFileLimit, or a value read back otherwise), so nothing is stored that could not
// be read again.
std::string FormatStorableValuesFile(const std::vector<TRegValue>& AValues, const std::string& AKeyPath);

}  // namespace nvq
