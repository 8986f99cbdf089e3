// The server's token stream (MS-TDS 2.2.7): the tokens the stand-in answers with, written
// into one response message that the session then cuts into packets.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tds_sim/tds_buffer.h"
#include "tools/tds_sim/tds_types.h"

namespace nvq::tds {

// DONE status bits.
enum : uint16_t {
  dsFinal = 0x00,
  dsMore = 0x01,
  dsError = 0x02,
  dsInTransaction = 0x04,
  dsCount = 0x10,
  dsAttention = 0x20,
};

// ENVCHANGE types the stand-in sends.
enum : uint8_t {
  ecDatabase = 1,
  ecLanguage = 2,
  ecPacketSize = 4,
  ecCollation = 7,
  ecBeginTransaction = 8,
  ecCommitTransaction = 9,
  ecRollbackTransaction = 10,
};

struct TColumn {
  std::string Name;
  TColumnType Type;
};

class TTokenWriter {
 public:
  // An ENVCHANGE whose values are texts (database, language, packet size).
  void EnvChangeText(uint8_t AType, const std::string& ANew, const std::string& AOld);
  // An ENVCHANGE whose values are bytes (collation, transaction descriptors).
  void EnvChangeBytes(uint8_t AType, std::string_view ANew, std::string_view AOld);
  void LoginAck(uint32_t ATdsVersion);
  void FeatureExtAck();
  void Error(int32_t ANumber, uint8_t AState, uint8_t AClass, const std::string& AMessage);
  void Info(int32_t ANumber, const std::string& AMessage);
  void ColMetadata(const std::vector<TColumn>& AColumns);
  void Row(const std::vector<TColumn>& AColumns, const nlohmann::json& AValues);
  void ReturnStatus(int32_t AValue);
  void ReturnValue(uint16_t AOrdinal, const std::string& AName, const TColumnType& AType,
                   const nlohmann::json& AValue);
  // DONE (0xFD), DONEPROC (0xFE) or DONEINPROC (0xFF).
  void Done(uint8_t AToken, uint16_t AStatus, uint64_t ARowCount);
  // Clears the "more" bit of the last DONE-type token: the response ends there.
  void EndResponse();

  bool Empty() const { return FWriter.Size() == 0; }
  std::string Take() {
    FLastDoneStatus = std::string::npos;
    return FWriter.Take();
  }

 private:
  TWriter FWriter;
  size_t FLastDoneStatus = std::string::npos;
};

constexpr uint8_t kDone = 0xFD, kDoneProc = 0xFE, kDoneInProc = 0xFF;

}  // namespace nvq::tds
