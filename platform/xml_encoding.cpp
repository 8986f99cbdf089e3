// Encoding detection follows the XML recommendation's appendix: a byte-order mark first,
// then the shape of "<?xml" in UTF-16, then the declaration's encoding pseudo-attribute.
#include "platform/xml_encoding.h"

#include <stdexcept>

#include "platform/code_page.h"
#include "platform/text.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
  return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

std::string Convert(const std::string& bytes, const std::string& from) {
  if (auto utf8 = ConvertCharset(bytes, from, "UTF-8")) return *utf8;
  throw std::runtime_error("XML belgesi '" + from + "' kodlamasına uymuyor ya da bu kodlama bilinmiyor");
}

// The value of encoding="..." in a leading <?xml ...?> declaration, or "".
std::string DeclaredEncoding(const std::string& text) {
  if (text.rfind("<?xml", 0) != 0) return "";
  const size_t end = text.find("?>");
  const std::string declaration = text.substr(0, end);
  const size_t key = declaration.find("encoding");
  if (key == std::string::npos) return "";
  size_t pos = declaration.find_first_of("\"'", key);
  if (pos == std::string::npos) return "";
  const char quote = declaration[pos];
  const size_t close = declaration.find(quote, pos + 1);
  if (close == std::string::npos) return "";
  return Trim(declaration.substr(pos + 1, close - pos - 1));
}

}  // namespace

std::string XmlToUtf8(const std::string& bytes, const TXmlSource& source) {
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return bytes.substr(3);
  if (StartsWith(bytes, "\xFF\xFE", 2)) return Convert(bytes.substr(2), "UTF-16LE");
  if (StartsWith(bytes, "\xFE\xFF", 2)) return Convert(bytes.substr(2), "UTF-16BE");
  if (StartsWith(bytes, "<\0?\0", 4)) return Convert(bytes, "UTF-16LE");
  if (StartsWith(bytes, "\0<\0?", 4)) return Convert(bytes, "UTF-16BE");
  std::string encoding = ToLowerAscii(DeclaredEncoding(bytes));
  if (encoding.empty()) encoding = ToLowerAscii(Trim(source.CarrierCharset));
  if (encoding.empty()) {
    if (source.Fallback8Bit.empty() || IsValidUtf8(bytes)) return bytes;
    return Convert(bytes, source.Fallback8Bit);
  }
  if (encoding.rfind("utf", 0) == 0 || encoding.rfind("ucs", 0) == 0) return bytes;
  if (!ConvertCharset("", encoding, "UTF-8"))
    throw std::runtime_error("XML belgesinin kodlaması bilinmiyor: '" + encoding + "'");
  // Text that came through a Unicode carrier is already UTF-8 whatever its declaration says;
  // only bytes that really are in the 8-bit encoding are converted.
  if (source.CarriedAsText && IsValidUtf8(bytes)) return bytes;
  return Convert(bytes, encoding);
}

}  // namespace nvq
