// Encoding detection follows the XML recommendation's appendix: a byte-order mark first,
// then the shape of "<?xml" in UTF-16, then the declaration's encoding pseudo-attribute.
#include "platform/xml_encoding.h"

#include <stdexcept>

#include "platform/code_page.h"
#include "platform/text.h"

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

std::string XmlToUtf8(const std::string& bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return bytes.substr(3);
  if (StartsWith(bytes, "\xFF\xFE", 2)) return Convert(bytes.substr(2), "UTF-16LE");
  if (StartsWith(bytes, "\xFE\xFF", 2)) return Convert(bytes.substr(2), "UTF-16BE");
  if (StartsWith(bytes, "<\0?\0", 4)) return Convert(bytes, "UTF-16LE");
  if (StartsWith(bytes, "\0<\0?", 4)) return Convert(bytes, "UTF-16BE");
  const std::string encoding = ToLowerAscii(DeclaredEncoding(bytes));
  if (encoding.empty() || encoding == "utf-8" || encoding == "utf8") return bytes;
  return Convert(bytes, encoding);
}

}  // namespace nvq
