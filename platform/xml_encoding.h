// Bringing an XML document to UTF-8 before it is parsed: byte-order marks, UTF-16
// without a mark, and 8-bit code pages named in the declaration (windows-1254, ISO-8859-9 ...).
#pragma once

#include <string>

namespace nvq {

// Returns the document as UTF-8 with its declaration left as it was (the parser is told the
// text is UTF-8). A declared 8-bit encoding is converted from unless the bytes already are
// valid UTF-8 (as a document carried inside a UTF-8 envelope is). Throws std::runtime_error naming the encoding when it is unknown or the
// bytes do not fit it.
std::string XmlToUtf8(const std::string& bytes);

// For a document that arrived over HTTP: a byte-order mark or the declaration's encoding
// decides; without either, AHttpCharset (the charset parameter of the Content-Type, "" when
// there was none); without that, UTF-8. The result is valid UTF-8 with the declaration left as
// it was. Throws std::runtime_error naming the encoding when it is unknown or the bytes do
// not fit it.
std::string XmlBodyToUtf8(const std::string& bytes, const std::string& AHttpCharset);

// The charset parameter of a Content-Type header value ("" when it has none), unquoted.
std::string ContentTypeCharset(const std::string& AContentType);

}  // namespace nvq
