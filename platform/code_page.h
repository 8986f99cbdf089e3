// Character sets: converting text between UTF-8 and the 8-bit code pages Turkish
// systems use (windows-1254, ISO-8859-9), and the one the run log is written in.
#pragma once

#include <optional>
#include <string>

namespace nvq {

// Converts with iconv; nullopt when a character has no form in the target or the
// charset is unknown (nothing is ever dropped or replaced silently).
std::optional<std::string> ConvertCharset(const std::string& text, const std::string& from,
                                          const std::string& to);
// The run log's charset: the process locale's 8-bit code page when it names one
// (ISO-8859-9, CP1254 ...), otherwise UTF-8 (also for the plain C/POSIX locale).
std::string RunLogCharset();
// The text in the run log's charset; stays UTF-8 when the locale's code page cannot
// hold every character, so a Turkish text is never mangled.
std::string ToRunLogCharset(const std::string& utf8);

}  // namespace nvq
