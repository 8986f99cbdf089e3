// Encoding detection follows the XML recommendation's appendix: a byte-order mark first,
// then the shape of "<?xml" in UTF-16, then the declaration's encoding pseudo-attribute.
#include "platform/xml_encoding.h"

#include <stdexcept>

#include "platform/code_page.h"
#include "platform/text.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

// Brings XML bytes to UTF-8 by settling on one encoding name and handing the bytes to Convert.
// XmlToUtf8 and XmlBodyToUtf8 start with the same tests in the same order: byte-order marks, "<?"
// as UTF-16 bytes, DeclaredEncoding, then the charset the caller passes in. They differ in how
// they end: XmlBodyToUtf8 sends each result through CheckedUtf8, while XmlToUtf8 can return bytes
// unconverted and unchecked. ContentTypeCharset reads a charset name out of a header value, the
// form AHttpCharset takes.
bool StartsWith(const std::string& s, const char* prefix, size_t n) {
  // The length is passed in because some prefixes hold zero bytes, where a C-string comparison
  // would stop early.
  return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

std::string Convert(const std::string& bytes, const std::string& from) {
  if (auto utf8 = ConvertCharset(bytes, from, "UTF-8")) return *utf8;
  throw std::runtime_error("XML belgesi '" + from + "' kodlamasına uymuyor ya da bu kodlama bilinmiyor");
}

}  // namespace

std::string DeclaredEncoding(const std::string& text) {
  if (text.rfind("<?xml", 0) != 0) return "";
  // Without a closing "?>" end is npos and substr takes the whole text.
  const size_t end = text.find("?>");
  const std::string declaration = text.substr(0, end);
  const size_t key = declaration.find("encoding");
  if (key == std::string::npos) return "";
  // Searching from key skips the quotes of version="1.0"; the value must close with the same quote
  // character that opened it.
  size_t pos = declaration.find_first_of("\"'", key);
  if (pos == std::string::npos) return "";
  const char quote = declaration[pos];
  const size_t close = declaration.find(quote, pos + 1);
  if (close == std::string::npos) return "";
  return Trim(declaration.substr(pos + 1, close - pos - 1));
}

std::string XmlToUtf8(const std::string& bytes, const TXmlSource& source) {
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return bytes.substr(3);
  if (StartsWith(bytes, "\xFF\xFE", 2)) return Convert(bytes.substr(2), "UTF-16LE");
  if (StartsWith(bytes, "\xFE\xFF", 2)) return Convert(bytes.substr(2), "UTF-16BE");
  // These shapes must be tested before DeclaredEncoding, which finds "<?xml" only in single-byte
  // text. There is no mark to cut, so all the bytes are converted.
  if (StartsWith(bytes, "<\0?\0", 4)) return Convert(bytes, "UTF-16LE");
  if (StartsWith(bytes, "\0<\0?", 4)) return Convert(bytes, "UTF-16BE");
  std::string encoding = ToLowerAscii(DeclaredEncoding(bytes));
  if (encoding.empty()) encoding = ToLowerAscii(Trim(source.CarrierCharset));
  if (encoding.empty()) {
    if (source.Fallback8Bit.empty() || IsValidUtf8(bytes)) return bytes;
    return Convert(bytes, source.Fallback8Bit);
  }
  if (encoding.rfind("utf", 0) == 0 || encoding.rfind("ucs", 0) == 0) return bytes;
  // Converting an empty text probes the name alone, so an unknown encoding is reported even where
  // the next test would return the bytes unconverted.
  if (!ConvertCharset("", encoding, "UTF-8"))
    throw std::runtime_error("XML belgesinin kodlaması bilinmiyor: '" + encoding + "'");
  // Text that came through a Unicode carrier is already UTF-8 whatever its declaration says;
  // only bytes that really are in the 8-bit encoding are converted.
  if (source.CarriedAsText && IsValidUtf8(bytes)) return bytes;
  return Convert(bytes, encoding);
}

namespace {

std::string CheckedUtf8(std::string ABytes) {
  if (!IsValidUtf8(ABytes)) throw std::runtime_error("XML belgesi geçerli UTF-8 değil");
  return ABytes;
}

// UTF-16 named without its byte order: the order the first character shows.
std::string Utf16Order(const std::string& bytes, const std::string& AEncoding) {
  if (AEncoding != "utf-16" && AEncoding != "utf16") return AEncoding;
  // '<' is 00 3C in big-endian order and 3C 00 in little-endian, so a leading zero byte selects
  // big-endian; fewer than two bytes count as little-endian.
  return bytes.size() >= 2 && bytes[0] == '\0' ? "UTF-16BE" : "UTF-16LE";
}

}  // namespace

std::string XmlBodyToUtf8(const std::string& bytes, const std::string& AHttpCharset) {
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return CheckedUtf8(bytes.substr(3));
  if (StartsWith(bytes, "\xFF\xFE", 2)) return CheckedUtf8(Convert(bytes.substr(2), "UTF-16LE"));
  if (StartsWith(bytes, "\xFE\xFF", 2)) return CheckedUtf8(Convert(bytes.substr(2), "UTF-16BE"));
  if (StartsWith(bytes, "<\0?\0", 4)) return CheckedUtf8(Convert(bytes, "UTF-16LE"));
  if (StartsWith(bytes, "\0<\0?", 4)) return CheckedUtf8(Convert(bytes, "UTF-16BE"));
  std::string encoding = ToLowerAscii(DeclaredEncoding(bytes));
  if (encoding.empty()) encoding = ToLowerAscii(Trim(AHttpCharset));
  if (encoding.empty() || encoding == "utf-8" || encoding == "utf8") return CheckedUtf8(bytes);
  // A declaration written in single bytes cannot belong to a UTF-16 document, whatever it says.
  if ((encoding.rfind("utf-16", 0) == 0 || encoding.rfind("ucs", 0) == 0) &&
      bytes.rfind("<?xml", 0) == 0)
    return CheckedUtf8(bytes);
  if (!ConvertCharset("", encoding, "UTF-8"))
    throw std::runtime_error("XML belgesinin kodlaması bilinmiyor: '" + encoding + "'");
  return CheckedUtf8(Convert(bytes, Utf16Order(bytes, encoding)));
}

std::string ContentTypeCharset(const std::string& AContentType) {
  const std::string lower = ToLowerAscii(AContentType);
  // The search runs on the lowered copy, but its positions index AContentType too, so the value
  // keeps its own case.
  for (size_t at = lower.find("charset"); at != std::string::npos;
       at = lower.find("charset", at + 1)) {
    // A parameter name: after ';' or blanks, followed by '='.
    size_t before = at;
    while (before > 0 && (lower[before - 1] == ' ' || lower[before - 1] == '\t')) --before;
    size_t after = at + 7;
    while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t')) ++after;
    // before == 0 is tested first so that lower[before - 1] stays in range. A hit inside a longer
    // name, such as "x-charset=", is passed over.
    if (before == 0 || lower[before - 1] != ';' || after >= lower.size() || lower[after] != '=')
      continue;
    // For "text/xml; charset=utf-8" after is 17 and no ';' follows, so the count stays huge and
    // substr runs to the end.
    std::string value = Trim(AContentType.substr(after + 1, lower.find(';', after) - after - 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

}  // namespace nvq
