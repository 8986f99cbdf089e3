// Byte-level TDS data for the stand-in: little-endian integers (big-endian where the protocol
// says so), UCS-2 texts and the length-prefixed forms. Every read is checked against the
// bytes that are there, so a short or lying message is refused, never read past.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nvq::tds {

// A request that breaks the protocol; the text says where.
class TProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TReader {
 public:
  explicit TReader(std::string_view AData) : FData(AData) {}

  size_t Left() const { return FData.size() - FAt; }
  size_t Offset() const { return FAt; }
  bool AtEnd() const { return FAt == FData.size(); }
  uint8_t PeekU8() const;

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  uint16_t U16Be();
  uint32_t U32Be();
  std::string_view Bytes(size_t ACount);
  // ACharacters UCS-2 characters, returned as UTF-8.
  std::string Ucs2(size_t ACharacters);
  std::string BVarchar();   // character count in one byte
  std::string UsVarchar();  // character count in two bytes
  std::string_view BVarbyte();

 private:
  void Need(size_t ACount) const;

  std::string_view FData;
  size_t FAt = 0;
};

class TWriter {
 public:
  void U8(uint8_t AValue) { FData += static_cast<char>(AValue); }
  void U16(uint16_t AValue);
  void U32(uint32_t AValue);
  void U64(uint64_t AValue);
  void U16Be(uint16_t AValue);
  void U32Be(uint32_t AValue);
  void Bytes(std::string_view ABytes) { FData.append(ABytes); }
  // AUtf8 as UCS-2 (UTF-16LE); returns the number of UTF-16 code units written.
  size_t Ucs2(std::string_view AUtf8);
  void BVarchar(std::string_view AUtf8);
  void UsVarchar(std::string_view AUtf8);
  void BVarbyte(std::string_view ABytes);
  // Overwrites two bytes at AOffset (a length known only once what follows is written).
  void PatchU16(size_t AOffset, uint16_t AValue);

  size_t Size() const { return FData.size(); }
  const std::string& Data() const { return FData; }
  std::string Take() { return std::move(FData); }

 private:
  std::string FData;
};

// The UTF-16LE bytes of AUtf8.
std::string ToUcs2(std::string_view AUtf8);
// Lower-case hexadecimal digits of ABytes.
std::string Hex(std::string_view ABytes);

}  // namespace nvq::tds
