// Fuzz target: the step that brings an XML document to UTF-8 before it is parsed (byte-order
// marks, UTF-16, 8-bit code pages named in the declaration).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/xml_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  try {
    nvq::XmlToUtf8(std::string(reinterpret_cast<const char*>(AData), ASize));
  } catch (const std::runtime_error&) {
    // An unknown encoding or bytes that do not fit it: reported as documented.
  }
  return 0;
}
