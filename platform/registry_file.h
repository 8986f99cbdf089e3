// The text form of one key's values file: parsing what an administrator wrote and writing
// it back in the same form. Kept apart from the store so the format has one owner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace nvq {

// Parses a values file. Lines: blank, "# comment", or
//   "name" = sz:"text" | expand_sz:"text" | dword:number | binary:hex bytes | hex(T):hex bytes
// Quoted texts take the escapes \\ \" \n \r \t \xHH. A dword is decimal (a minus sign is
// taken as the two's complement) or hexadecimal with 0x. Binary bytes are pairs of hex
// digits separated by blanks or commas. hex(T) keeps a value of any other registry type
// T (hexadecimal, as the registry editor writes it: hex(7) multi-string, hex(b) QWORD);
// T 1 to 4 have the named forms and are refused. Throws ERegistryException naming AFileName and
// the line for anything else, and for a value name given twice (in any letter case).
std::vector<TRegValue> ParseValuesFile(std::string_view AText, const std::string& AFileName);
// The file text for these values, headed by a comment naming the key.
std::string FormatValuesFile(const std::vector<TRegValue>& AValues, const std::string& AKeyPath);

}  // namespace nvq
