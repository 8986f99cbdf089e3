// One client connection of the TDS stand-in, from PRELOGIN to the end: the packet framing,
// the login, and the answers to each request with the session's state (database,
// transaction and its descriptor, savepoints, prepared handles, the last identity).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/tds_sim/tds_requests.h"
#include "tools/tds_sim/tds_server.h"
#include "tools/tds_sim/tds_tokens.h"

namespace nvq::tds {

// The statements of a batch, cut at ';' outside quotes, brackets and comments, trimmed;
// empty ones dropped.
std::vector<std::string> SplitStatements(const std::string& ASql);
// The parameter names of a declaration such as "@P1 nvarchar(4000),@P2 decimal(19,4)".
std::vector<std::string> DeclaredParameters(const std::string& ADeclaration);

class TSession {
 public:
  // Takes over AFd (closed at the end of Run).
  TSession(TServer& AServer, int AFd, int ANumber);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Serves the connection until the client leaves, breaks the protocol or a hang expires.
  void Run();

 private:
  struct TMessage {
    uint8_t Type = 0;
    uint8_t Status = 0;
    std::string Payload;
  };
  enum class TRead { Message, Closed, TimedOut };
  // One request in progress: the tokens written so far and what the record says.
  struct TRun {
    TTokenWriter Out;
    bool InProc = false;
    bool Error = false;
    bool Hang = false;
    int HangSeconds = 0;
    nlohmann::json Answers = nlohmann::json::array();
  };

  TRead ReadMessage(TMessage& AMessage, int ATimeoutMs);
  bool ReadExactly(char* ABuffer, size_t ACount);
  void Send(const std::string& APayload);
  void Record(nlohmann::json AEntry);

  bool Login();
  void Serve(const TMessage& AMessage);
  void AnswerBatch(TReader& AReader, nlohmann::json& ARecord, TRun& ARun);
  void AnswerRpc(const TRpcCall& ACall, nlohmann::json& ARecord, TRun& ARun);
  void AnswerTm(const TTmCall& ACall, TRun& ARun);
  // Runs the statements of ASql; false when one stopped the rest of the request.
  bool RunStatements(const std::string& ASql, TRun& ARun);
  bool RunStatement(const std::string& AStatement, TRun& ARun);
  bool RunRule(const TRule& ARule, const std::string& AStatement, TRun& ARun);
  bool RunBuiltIn(const std::string& AStatement, TRun& ARun);
  bool BuiltInSelect(const std::string& AStatement, TRun& ARun);
  void WriteResult(const TCannedResult& AResult, TRun& ARun);
  void WriteError(TRun& ARun, int32_t ANumber, const std::string& AMessage, uint8_t AClass = 16,
                  uint8_t AState = 1);
  void FinishHang(const TRun& ARun);

  uint16_t Status(uint16_t ABits) const;
  uint8_t DoneToken(const TRun& ARun) const { return ARun.InProc ? kDoneInProc : kDone; }
  void BeginTransaction(TTokenWriter& AOut);
  void EndTransaction(TTokenWriter& AOut, uint8_t AChange);

  TServer& FServer;
  int FFd;
  int FNumber;
  uint16_t FSpid;
  size_t FPacketSize = 4096;
  uint32_t FTdsVersion = 0;
  std::string FDatabase;
  int FTranCount = 0;
  uint64_t FDescriptor = 0;
  std::vector<std::string> FSavepoints;
  bool FImplicitTransactions = false;
  std::string FDateFormat;  // what SET DATEFORMAT last set; empty: the login's default
  nlohmann::json FLastIdentity;  // null until an insert
  struct TPrepared {
    std::string Sql, Declaration;
  };
  std::map<int32_t, TPrepared> FPrepared;
  int32_t FNextHandle = 1;
};

}  // namespace nvq::tds
