// Bringing an XML document to UTF-8 before it is parsed: byte-order marks, UTF-16
// without a mark, and 8-bit code pages named in the declaration (windows-1254, ISO-8859-9 ...).
#pragma once

#include <string>

namespace nvq {

// Where a document's bytes come from, which decides how far its declaration is believed.
struct TXmlSource {
  // The document travelled as text inside another one and was decoded with it (a gateway
  // document inside its SOAP envelope): a declared 8-bit encoding is applied only to bytes
  // that are not valid UTF-8. Otherwise (a file, a stored document) the declaration decides.
  bool CarriedAsText = false;
  // The charset the carrier named (the HTTP Content-Type), taken when neither a byte-order
  // mark nor a declaration names one.
  std::string CarrierCharset;
  // Taken when nothing names an encoding and the bytes are not valid UTF-8 (a file written
  // on a Windows desktop in its 8-bit code page); empty: such bytes stay as they are.
  std::string Fallback8Bit;
};

// Returns the document as UTF-8 with its declaration left as it was (the parser is told the
// text is UTF-8): a byte-order mark decides first, then the declaration, then the carrier's
// charset, else UTF-8 (or Fallback8Bit for bytes that are not UTF-8). Throws
// std::runtime_error naming the encoding when it is unknown or the bytes do not fit it.
std::string XmlToUtf8(const std::string& bytes, const TXmlSource& source = {});

// For a document that arrived over HTTP: a byte-order mark or the declaration's encoding
// decides; without either, AHttpCharset (the charset parameter of the Content-Type, "" when
// there was none); without that, UTF-8. The result is valid UTF-8 with the declaration left as
// it was. Throws std::runtime_error naming the encoding when it is unknown or the bytes do
// not fit it.
std::string XmlBodyToUtf8(const std::string& bytes, const std::string& AHttpCharset);

// The value of encoding="..." in a leading <?xml ...?> declaration of single-byte text, or "".
std::string DeclaredEncoding(const std::string& text);

// The charset parameter of a Content-Type header value ("" when it has none), unquoted.
std::string ContentTypeCharset(const std::string& AContentType);

}  // namespace nvq
