// Writing the server's tokens.
#include "tools/tds_sim/tds_tokens.h"

namespace nvq::tds {
namespace {

// What the stand-in calls itself in messages and the login acknowledgement.
const char kServerName[] = "NVQTDSSIM";
const char kProductName[] = "Microsoft SQL Server";

}  // namespace

// The body is built apart because its length goes out first. That length leaves out the token byte
// and itself: type 1 with "master" and an empty old value gives 1 + 13 + 1 = 15, as characters
// take two bytes.
void TTokenWriter::EnvChangeText(uint8_t AType, const std::string& ANew, const std::string& AOld) {
  TWriter body;
  body.U8(AType);
  body.BVarchar(ANew);
  body.BVarchar(AOld);
  FWriter.U8(0xE3);
  FWriter.U16(static_cast<uint16_t>(body.Size()));
  FWriter.Bytes(body.Data());
}

// Here the lengths inside the body count bytes: an 8-byte new value and an empty old one make 1 +
// 9 + 1 = 11.
void TTokenWriter::EnvChangeBytes(uint8_t AType, std::string_view ANew, std::string_view AOld) {
  TWriter body;
  body.U8(AType);
  body.BVarbyte(ANew);
  body.BVarbyte(AOld);
  FWriter.U8(0xE3);
  FWriter.U16(static_cast<uint16_t>(body.Size()));
  FWriter.Bytes(body.Data());
}

void TTokenWriter::LoginAck(uint32_t ATdsVersion) {
  TWriter body;
  body.U8(1);  // SQL_TSQL
  // The version goes out big-endian, unlike the other integers of the token.
  body.U32Be(ATdsVersion);
  body.BVarchar(kProductName);
  // The explicit length 4 is needed: without it the view would end at the zero byte. The last two
  // bytes, 0x07D0, are 2000.
  body.Bytes(std::string_view("\x0F\x00\x07\xD0", 4));  // 15.0.2000
  FWriter.U8(0xAD);
  FWriter.U16(static_cast<uint16_t>(body.Size()));
  FWriter.Bytes(body.Data());
}

void TTokenWriter::FeatureExtAck() {
  FWriter.U8(0xAE);
  // 0xFF ends the feature list, here before its first entry; this token has no length field.
  FWriter.U8(0xFF);  // no feature acknowledged
}

// State comes before class, here and on the wire, while TSession::WriteError takes the class
// first.
void TTokenWriter::Error(int32_t ANumber, uint8_t AState, uint8_t AClass,
                         const std::string& AMessage) {
  TWriter body;
  body.U32(static_cast<uint32_t>(ANumber));
  body.U8(AState);
  body.U8(AClass);
  body.UsVarchar(AMessage);
  body.BVarchar(kServerName);
  body.BVarchar("");
  body.U32(1);  // line number
  FWriter.U8(0xAA);
  FWriter.U16(static_cast<uint16_t>(body.Size()));
  FWriter.Bytes(body.Data());
}

// Same layout as Error, with state 1 and class 0, which marks the message as informational.
void TTokenWriter::Info(int32_t ANumber, const std::string& AMessage) {
  TWriter body;
  body.U32(static_cast<uint32_t>(ANumber));
  body.U8(1);
  body.U8(0);
  body.UsVarchar(AMessage);
  body.BVarchar(kServerName);
  body.BVarchar("");
  body.U32(1);
  FWriter.U8(0xAB);
  FWriter.U16(static_cast<uint16_t>(body.Size()));
  FWriter.Bytes(body.Data());
}

// Rows carry no types, so Row must get the same columns in the same order for the client to decode
// them.
void TTokenWriter::ColMetadata(const std::vector<TColumn>& AColumns) {
  FWriter.U8(0x81);
  FWriter.U16(static_cast<uint16_t>(AColumns.size()));
  for (const TColumn& column : AColumns) {
    FWriter.U32(0);       // user type
    FWriter.U16(0x0001);  // nullable
    WriteTypeInfo(FWriter, column.Type);
    FWriter.BVarchar(column.Name);
  }
}

void TTokenWriter::Row(const std::vector<TColumn>& AColumns, const nlohmann::json& AValues) {
  // Checked before the token byte is written, so two values for three columns throw without
  // leaving a partial row behind.
  if (!AValues.is_array() || AValues.size() != AColumns.size())
    throw std::invalid_argument("a row must hold one value for each of the " +
                                std::to_string(AColumns.size()) + " columns");
  FWriter.U8(0xD1);
  for (size_t i = 0; i < AColumns.size(); ++i) WriteValue(FWriter, AColumns[i].Type, AValues[i]);
}

void TTokenWriter::ReturnStatus(int32_t AValue) {
  FWriter.U8(0x79);
  FWriter.U32(static_cast<uint32_t>(AValue));
}

// Holds its own type information, followed by the value, so it needs no preceding ColMetadata.
void TTokenWriter::ReturnValue(uint16_t AOrdinal, const std::string& AName,
                               const TColumnType& AType, const nlohmann::json& AValue) {
  FWriter.U8(0xAC);
  FWriter.U16(AOrdinal);
  FWriter.BVarchar(AName);
  FWriter.U8(0x01);  // output parameter
  FWriter.U32(0);
  FWriter.U16(0x0001);
  WriteTypeInfo(FWriter, AType);
  WriteValue(FWriter, AType, AValue);
}

void TTokenWriter::Done(uint8_t AToken, uint16_t AStatus, uint64_t ARowCount) {
  FWriter.U8(AToken);
  // The offset just past the token byte, for EndResponse to patch; each later Done replaces it. In
  // an empty writer the token is at 0 and the status at 1 and 2.
  FLastDoneStatus = FWriter.Size();
  FWriter.U16(AStatus);
  FWriter.U16(0xC1);  // current command: SELECT; clients do not rely on it
  FWriter.U64(ARowCount);
}

// Lets a Done be written with dsMore before it is known to be the last. Call it before Take, which
// forgets the offset; with no Done since then it does nothing.
void TTokenWriter::EndResponse() {
  if (FLastDoneStatus == std::string::npos) return;
  const std::string& data = FWriter.Data();
  // Reads the status back low byte first; the casts stop bytes from 0x80 up from sign-extending. A
  // status of 0x0011 becomes 0x0010, keeping dsCount.
  const uint16_t status = static_cast<uint16_t>(static_cast<unsigned char>(data[FLastDoneStatus]) |
                                                static_cast<unsigned char>(data[FLastDoneStatus + 1]) << 8);
  FWriter.PatchU16(FLastDoneStatus, static_cast<uint16_t>(status & ~dsMore));
}

}  // namespace nvq::tds
