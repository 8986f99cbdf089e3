// UTF-16 little-endian text, as the launcher's log file and Windows registry exports hold it.
// Conversion to and from the UTF-8 the rest of the system works in.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf8.h"  // IsValidUtf8, for the readers of both forms

namespace nvq {

// UTF-8 to UTF-16LE bytes, two or four bytes a character, no byte-order mark.
// A byte that does not belong to a valid UTF-8 sequence becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
// The same, appended to out.
void AppendUtf16Le(std::string& out, std::string_view utf8);
// UTF-16LE bytes to UTF-8. An unpaired surrogate becomes U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view utf16);

}  // namespace nvq
