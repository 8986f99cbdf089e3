// The client messages of TDS 7.x as the stand-in reads them: PRELOGIN, LOGIN7, and the
// three requests of a logged-in session (SQL batch, RPC, transaction manager), each with
// its ALL_HEADERS. Parsing is strict: what a server would refuse throws TProtocolError.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tds_sim/tds_buffer.h"

namespace nvq::tds {

// Packet types (MS-TDS 2.2.3.1.1).
enum TPacketType : uint8_t {
  ptSqlBatch = 1,
  ptRpc = 3,
  ptTabularResult = 4,
  ptAttention = 6,
  ptBulkLoad = 7,
  ptTransactionManager = 14,
  ptLogin7 = 16,
  ptSspi = 17,
  ptPrelogin = 18,
};

struct TPrelogin {
  std::string Version;  // hex of the six version bytes
  std::optional<uint8_t> Encryption;
  std::string Instance;
  std::optional<uint8_t> Mars;
};
TPrelogin ParsePrelogin(std::string_view APayload);
// The server's PRELOGIN answer: SQL Server 15.0, no encryption supported, no MARS.
std::string PreloginAnswer();

struct TLogin7 {
  uint32_t TdsVersion = 0;
  uint32_t PacketSize = 0;
  uint32_t ClientPid = 0;
  uint8_t OptionFlags1 = 0, OptionFlags2 = 0, TypeFlags = 0, OptionFlags3 = 0;
  std::string HostName, UserName, Password, AppName, ServerName, LibraryName, Language, Database;
  bool IntegratedSecurity = false;
  std::vector<int> Features;  // FeatureExt ids the client asked for
};
TLogin7 ParseLogin7(std::string_view APayload);
// "7.4" for 0x74000004 and so on; empty for a version the stand-in does not speak.
std::string TdsVersionName(uint32_t AVersion);

// ALL_HEADERS of a request (required from TDS 7.2 on).
struct TAllHeaders {
  bool Present = false;
  std::optional<uint64_t> TransactionDescriptor;
  uint32_t OutstandingRequests = 0;
};
TAllHeaders ReadAllHeaders(TReader& AReader, bool ARequired);

struct TRpcCall {
  std::string ProcName;  // empty when called by id
  uint16_t ProcId = 0;
  uint16_t Options = 0;
  std::vector<nlohmann::json> Parameters;
};
// The calls of one RPC request (several when the client batched them).
std::vector<TRpcCall> ReadRpcCalls(TReader& AReader);
// "sp_prepexec" for id 13 and so on.
std::string ProcIdName(uint16_t AProcId);

// Transaction manager request types (MS-TDS 2.2.6.9).
enum TTmRequest : uint16_t {
  tmGetDtcAddress = 0,
  tmPropagateXact = 1,
  tmBeginXact = 5,
  tmPromoteXact = 6,
  tmCommitXact = 7,
  tmRollbackXact = 8,
  tmSaveXact = 9,
};
struct TTmCall {
  uint16_t Type = 0;
  std::string Name;  // the transaction's or savepoint's name
  std::optional<uint8_t> IsolationLevel;
  bool BeginAfter = false;  // commit/rollback that starts a new transaction at once
  std::string BeginName;
};
TTmCall ReadTmCall(TReader& AReader);
std::string TmRequestName(uint16_t AType);

}  // namespace nvq::tds
