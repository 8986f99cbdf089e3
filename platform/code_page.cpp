// iconv wrappers for the 8-bit code pages.
#include "platform/code_page.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

#include "platform/text.h"

namespace nvq {

std::optional<std::string> ConvertCharset(const std::string& text, const std::string& from,
                                          const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A first guess at the size, with some room even for an empty text; the loop doubles it when it
  // is too small.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      // iconv has already moved the input and output positions past what it converted. Resizing
      // may move the buffer, so the output pointer is rebuilt from the count of bytes used.
      if (errno == E2BIG) {
        const size_t used = out.size() - outLeft;
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      ok = false;
      break;
    }
  }
  // The call without input writes out any closing sequence a stateful charset needs.
  if (ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) ok = false;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string RunLogCharset() {
  // Reflects the locale set in the process; a program that has not called setlocale runs in the C
  // locale, whose ASCII name gives UTF-8 below.
  const std::string codeset = nl_langinfo(CODESET);
  const std::string lower = ToLowerAscii(codeset);
  if (lower.empty() || lower == "ansi_x3.4-1968" || lower == "ascii" || lower == "us-ascii" ||
      lower == "utf-8" || lower == "utf8")
    return "UTF-8";
  return codeset;
}

std::string ToRunLogCharset(const std::string& utf8) {
  const std::string charset = RunLogCharset();
  if (charset == "UTF-8") return utf8;
  // One character without a form in the charset leaves the whole text in UTF-8.
  return ConvertCharset(utf8, "UTF-8", charset).value_or(utf8);
}

}  // namespace nvq
