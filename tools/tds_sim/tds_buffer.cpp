// Reading and writing TDS's little pieces.
#include "tools/tds_sim/tds_buffer.h"

#include "platform/utf16.h"

namespace nvq::tds {

// Decodes and encodes TDS integers, texts and length-prefixed fields, the reader over a borrowed
// view and the writer into a string it owns. Wider integers and texts are read through U8 and
// Bytes, which ask Need before they move FAt, so running short ends in TProtocolError. A wide read
// that fails halfway has already consumed its first bytes. Need compares with what is left instead
// of adding to FAt, so a huge count cannot wrap.
void TReader::Need(size_t ACount) const {
  if (ACount > Left())
    throw TProtocolError("the stream ended unexpectedly (" + std::to_string(ACount) +
                         " bytes wanted at offset " + std::to_string(FAt) + ", " +
                         std::to_string(Left()) + " left)");
}

uint8_t TReader::PeekU8() const {
  Need(1);
  return static_cast<uint8_t>(FData[FAt]);
}

uint8_t TReader::U8() {
  Need(1);
  return static_cast<uint8_t>(FData[FAt++]);
}

uint16_t TReader::U16() {
  // Read in a statement of its own, because C++ does not fix which side of | is evaluated first.
  // Bytes 34 12 give 0x1234 here and 0x3412 in U16Be.
  const uint16_t low = U8();
  return static_cast<uint16_t>(low | U8() << 8);
}

uint32_t TReader::U32() {
  const uint32_t low = U16();
  return low | static_cast<uint32_t>(U16()) << 16;
}

uint64_t TReader::U64() {
  const uint64_t low = U32();
  // Widened before the shift: shifting a 32-bit value by 32 is undefined.
  return low | static_cast<uint64_t>(U32()) << 32;
}

uint16_t TReader::U16Be() {
  const uint16_t high = U8();
  return static_cast<uint16_t>(high << 8 | U8());
}

uint32_t TReader::U32Be() {
  const uint32_t high = U16Be();
  return high << 16 | U16Be();
}

std::string_view TReader::Bytes(size_t ACount) {
  Need(ACount);
  // A view into the caller's data, not a copy, so it is valid only while those bytes live.
  const std::string_view bytes = FData.substr(FAt, ACount);
  FAt += ACount;
  return bytes;
}

std::string TReader::Ucs2(size_t ACharacters) { return Utf16LeToUtf8(Bytes(ACharacters * 2)); }

std::string TReader::BVarchar() { return Ucs2(U8()); }

std::string TReader::UsVarchar() { return Ucs2(U16()); }

std::string_view TReader::BVarbyte() { return Bytes(U8()); }

void TWriter::U16(uint16_t AValue) {
  U8(static_cast<uint8_t>(AValue));
  U8(static_cast<uint8_t>(AValue >> 8));
}

void TWriter::U32(uint32_t AValue) {
  U16(static_cast<uint16_t>(AValue));
  U16(static_cast<uint16_t>(AValue >> 16));
}

void TWriter::U64(uint64_t AValue) {
  U32(static_cast<uint32_t>(AValue));
  U32(static_cast<uint32_t>(AValue >> 32));
}

void TWriter::U16Be(uint16_t AValue) {
  U8(static_cast<uint8_t>(AValue >> 8));
  U8(static_cast<uint8_t>(AValue));
}

void TWriter::U32Be(uint32_t AValue) {
  U16Be(static_cast<uint16_t>(AValue >> 16));
  U16Be(static_cast<uint16_t>(AValue));
}

size_t TWriter::Ucs2(std::string_view AUtf8) {
  const std::string bytes = ToUcs2(AUtf8);
  FData += bytes;
  return bytes.size() / 2;
}

void TWriter::BVarchar(std::string_view AUtf8) {
  const std::string bytes = ToUcs2(AUtf8);
  // The limit counts UTF-16 units, so the text is converted first. The throw comes before the
  // first write and leaves FData as it was.
  if (bytes.size() / 2 > 255) throw std::length_error("B_VARCHAR longer than 255 characters");
  U8(static_cast<uint8_t>(bytes.size() / 2));
  FData += bytes;
}

void TWriter::UsVarchar(std::string_view AUtf8) {
  const std::string bytes = ToUcs2(AUtf8);
  if (bytes.size() / 2 > 65535) throw std::length_error("US_VARCHAR longer than 65535 characters");
  U16(static_cast<uint16_t>(bytes.size() / 2));
  FData += bytes;
}

void TWriter::BVarbyte(std::string_view ABytes) {
  if (ABytes.size() > 255) throw std::length_error("B_VARBYTE longer than 255 bytes");
  U8(static_cast<uint8_t>(ABytes.size()));
  FData.append(ABytes);
}

void TWriter::PatchU16(size_t AOffset, uint16_t AValue) {
  // Low byte first, as in U16. Both bytes must have been written already.
  FData[AOffset] = static_cast<char>(AValue & 0xFF);
  FData[AOffset + 1] = static_cast<char>(AValue >> 8);
}

std::string ToUcs2(std::string_view AUtf8) { return Utf8ToUtf16Le(AUtf8); }

std::string Hex(std::string_view ABytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(ABytes.size() * 2);
  for (const char c : ABytes) {
    // Where char is signed, a byte from 0x80 up would give a negative index without the cast.
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return text;
}

}  // namespace nvq::tds
