// Serving one connection: framing, login, requests and their answers.
#include "tools/tds_sim/tds_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>

#include "platform/text.h"

namespace nvq::tds {
namespace {

using nlohmann::json;

// Serves one TDS connection from the first packet to the disconnect. Run logs the client in, then
// reads one message at a time and gives it to Serve, which picks the batch, RPC or transaction
// manager path. These paths collect tokens, answer names and flags in a TRun; Serve writes the
// record and only then sends the tokens. Each statement is offered to the rule table first and to
// the built-in answers second. FTranCount, FDescriptor and FSavepoints describe the open
// transaction and are reset together. TClosed and TProtocolError thrown at any depth end the
// connection in Run.
constexpr size_t kHeaderSize = 8;
// 64 << 20 is 67,108,864 bytes. The cap bounds the memory taken by a client that keeps sending
// packets without an end-of-message bit.
constexpr size_t kLargestMessage = 64u << 20;
// 0x1B is 0x01 + 0x02 + 0x08 + 0x10: the two bits named here and the two that Serve records as
// reset_connection. ReadMessage refuses a packet with another bit set.
constexpr uint8_t kStatusEom = 0x01, kStatusIgnore = 0x02, kStatusKnown = 0x1B;

// The client went away (or the socket failed): nothing more to say to it.
struct TClosed {};

const std::regex::flag_type kIcase = std::regex::ECMAScript | std::regex::icase;

// Text of nothing but blanks gives an empty string, which the callers use to drop empty parts.
std::string Trimmed(std::string_view AText) {
  const size_t first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const size_t last = AText.find_last_not_of(" \t\r\n");
  return std::string(AText.substr(first, last - first + 1));
}

// Splits AText at ACut outside quotes, brackets, parentheses (when AParentheses) and comments.
std::vector<std::string> SplitOutside(const std::string& AText, char ACut, bool AParentheses) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    // Quoted text is copied whole, so a cut character inside it has no effect. In 'a''b;c' the
    // doubled quote is stepped over and the text ends at the last quote. If the closing mark is
    // absent, the rest of the input belongs to the quoted text: append stops at the end of the
    // string and the outer loop finishes.
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t end = i + 1;
      for (; end < AText.size(); ++end) {
        if (AText[end] != close) continue;
        if (end + 1 < AText.size() && AText[end + 1] == close) {
          ++end;  // doubled: part of the text
          continue;
        }
        break;
      }
      current.append(AText, i, end - i + 1);
      i = end;
      continue;
    }
    if (c == '-' && i + 1 < AText.size() && AText[i + 1] == '-') {
      const size_t end = AText.find('\n', i);
      current.append(AText, i, end == std::string::npos ? std::string::npos : end - i);
      if (end == std::string::npos) break;
      // One before the newline, so that the loop's own increment lands on it and the newline is
      // kept as ordinary text.
      i = end - 1;
      continue;
    }
    if (c == '/' && i + 1 < AText.size() && AText[i + 1] == '*') {
      const size_t end = AText.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? AText.size() : end + 2;
      current.append(AText, i, stop - i);
      i = stop - 1;
      continue;
    }
    // Without AParentheses the depth stays 0 and the cut character splits inside parentheses too.
    if (AParentheses && c == '(') ++depth;
    if (AParentheses && c == ')') --depth;
    if (c == ACut && depth == 0) {
      parts.push_back(Trimmed(current));
      current.clear();
      continue;
    }
    current += c;
  }
  // The last part is added even when empty: "a;" gives "a" and "", and empty input gives a single
  // "".
  parts.push_back(Trimmed(current));
  return parts;
}

// Searches anywhere in the text, so a caller that means the start of a statement has to write ^ in
// its pattern.
bool Matches(const std::string& AText, const char* APattern) {
  return std::regex_search(AText, std::regex(APattern, kIcase));
}

// Rows an INSERT adds: one per row of its VALUES list, one for DEFAULT VALUES or a SELECT.
int64_t InsertedRows(const std::string& AStatement) {
  std::smatch match;
  if (!std::regex_search(AStatement, match, std::regex(R"(\bVALUES\s*\()", kIcase))) return 1;
  // Starts at the opening parenthesis that the pattern consumed. For VALUES (1,'a'),(2,'b') the
  // list is "(1,'a'),(2,'b')"; the commas inside the rows are protected, so it splits into two
  // parts and counts 2. Text behind the last row stays in that row's part and adds nothing.
  const std::string list = AStatement.substr(match.position(0) + match.length(0) - 1);
  int64_t rows = 0;
  for (const std::string& part : SplitOutside(list, ',', true))
    if (!part.empty() && part.front() == '(') ++rows;
  return std::max<int64_t>(rows, 1);
}

std::string Descriptor(uint64_t AValue) {
  TWriter writer;
  writer.U64(AValue);
  return writer.Take();
}

// A parameter without a "null" field counts as null and is refused. The type has to be one of the
// Unicode text types: a VARCHAR statement fails this test and gets error 214.
bool IsTextParameter(const json& AParameter) {
  const std::string type = AParameter.value("type", "");
  return (type == "NVARCHAR" || type == "NTEXT" || type == "NCHAR") && !AParameter.value("null", true);
}

std::string ParameterText(const json& AParameter) {
  return AParameter.at("value").is_string() ? AParameter.at("value").get<std::string>() : "";
}

}  // namespace

// Cuts at semicolons outside quotes, brackets and comments and drops empty parts: "SET NOCOUNT
// ON;; SELECT 'a;b'" gives two statements.
std::vector<std::string> SplitStatements(const std::string& ASql) {
  std::vector<std::string> statements;
  for (std::string& part : SplitOutside(ASql, ';', false))
    if (!part.empty()) statements.push_back(std::move(part));
  return statements;
}

// Returns the names in order, which AnswerRpc compares by count with the values sent. "@P1
// decimal(18,2), @P2 int" gives @P1 and @P2, because the comma in (18,2) stands inside
// parentheses. An empty declaration gives no names.
std::vector<std::string> DeclaredParameters(const std::string& ADeclaration) {
  std::vector<std::string> names;
  for (const std::string& part : SplitOutside(ADeclaration, ',', true)) {
    if (part.empty()) continue;
    names.push_back(part.substr(0, part.find_first_of(" \t\r\n")));
  }
  return names;
}

// Takes over AFd, which the destructor closes. The spid is derived from the connection number, so
// connection 1 reports 51; the same value goes out in packet headers and answers @@SPID.
TSession::TSession(TServer& AServer, int AFd, int ANumber)
    : FServer(AServer), FFd(AFd), FNumber(ANumber), FSpid(static_cast<uint16_t>(50 + ANumber)) {}

TSession::~TSession() { close(FFd); }

void TSession::Record(json AEntry) {
  AEntry["conn"] = FNumber;
  FServer.Record(std::move(AEntry));
}

// recv may deliver less than asked for, hence the loop. Returns false when the stream ends or
// fails, even if part of the bytes arrived. A count of 0 succeeds without touching the socket,
// which a packet with no body relies on.
bool TSession::ReadExactly(char* ABuffer, size_t ACount) {
  size_t got = 0;
  while (got < ACount) {
    const ssize_t n = recv(FFd, ABuffer + got, ACount - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Joins packets into one message. ATimeoutMs limits the wait for the first packet of a message,
// with -1 for no limit; once data arrives, the reads block until the packets are complete. A poll
// error other than an interruption falls through to recv, which then reports the failure.
TSession::TRead TSession::ReadMessage(TMessage& AMessage, int ATimeoutMs) {
  for (;;) {
    pollfd ready{FFd, POLLIN, 0};
    const int polled = poll(&ready, 1, ATimeoutMs);
    if (polled == 0) return TRead::TimedOut;
    if (polled < 0 && errno == EINTR) continue;
    AMessage = TMessage();
    bool first = true;
    for (;;) {
      char header[kHeaderSize];
      if (!ReadExactly(header, kHeaderSize)) {
        // An end of stream before the first header is a normal close and is returned. Between two
        // packets of one message it is a broken request and is thrown.
        if (first) return TRead::Closed;
        throw TClosed();
      }
      const auto type = static_cast<uint8_t>(header[0]);
      const auto status = static_cast<uint8_t>(header[1]);
      // The length is big-endian and includes the header: bytes 0x01 0x2C mean 300, so 292 bytes
      // of body follow.
      const size_t length = static_cast<size_t>(static_cast<uint8_t>(header[2]) << 8 |
                                                static_cast<uint8_t>(header[3]));
      if (length < kHeaderSize) throw TProtocolError("packet length " + std::to_string(length) + " below the header's 8 bytes");
      if (length > FPacketSize)
        throw TProtocolError("packet of " + std::to_string(length) + " bytes, the packet size is " +
                             std::to_string(FPacketSize));
      if (status & ~kStatusKnown) throw TProtocolError("unknown packet status bits " + std::to_string(status));
      // The first packet decides the type and status of the whole message; later packets have to
      // repeat the type, and their status is used only for the end and ignore bits.
      if (first) {
        AMessage.Type = type;
        AMessage.Status = status;
      } else if (type != AMessage.Type) {
        throw TProtocolError("packet of type " + std::to_string(type) + " inside a message of type " +
                             std::to_string(AMessage.Type));
      }
      first = false;
      std::string body(length - kHeaderSize, '\0');
      if (!ReadExactly(body.data(), body.size())) throw TClosed();
      // Tested before appending, so Payload itself does not grow past the limit.
      if (AMessage.Payload.size() + body.size() > kLargestMessage)
        throw TProtocolError("message larger than " + std::to_string(kLargestMessage) + " bytes");
      AMessage.Payload += body;
      if (status & kStatusEom) {
        if (status & kStatusIgnore) break;  // the client withdrew it: wait for the next one
        return TRead::Message;
      }
    }
  }
}

// Cuts the answer into packets of at most FPacketSize bytes, header included. With 4096 a packet
// has room for 4088, so 5000 bytes go out as 4088 and 912, and the second header carries the
// length 920. The packet number is one byte and wraps around after 255.
void TSession::Send(const std::string& APayload) {
  const size_t room = FPacketSize - kHeaderSize;
  uint8_t packetId = 1;
  size_t at = 0;
  // The body runs at least once, so an empty payload still produces one packet with the
  // end-of-message bit.
  do {
    const size_t size = std::min(room, APayload.size() - at);
    const bool last = at + size == APayload.size();
    std::string packet(kHeaderSize, '\0');
    packet[0] = static_cast<char>(ptTabularResult);
    packet[1] = static_cast<char>(last ? kStatusEom : 0);
    packet[2] = static_cast<char>((size + kHeaderSize) >> 8);
    packet[3] = static_cast<char>((size + kHeaderSize) & 0xFF);
    packet[4] = static_cast<char>(FSpid >> 8);
    packet[5] = static_cast<char>(FSpid & 0xFF);
    packet[6] = static_cast<char>(packetId++);
    packet.append(APayload, at, size);
    for (size_t sent = 0; sent < packet.size();) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the whole process and the other sessions with it.
      const ssize_t n = send(FFd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw TClosed();
      sent += static_cast<size_t>(n);
    }
    at += size;
  } while (at < APayload.size());
}

// Login returning false covers both a refused login and a client that left early; in these cases
// no disconnect is recorded. After a successful login the disconnect record is written however the
// loop ended.
void TSession::Run() {
  bool loggedIn = false;
  try {
    loggedIn = Login();
    if (!loggedIn) return;
    for (;;) {
      TMessage message;
      if (ReadMessage(message, -1) != TRead::Message) break;
      Serve(message);
    }
  } catch (const TProtocolError& error) {
    Record({{"kind", "malformed"}, {"error", error.what()}});
    if (loggedIn) {
      // Said once, then the connection ends, as a server does with a broken stream.
      try {
        TTokenWriter out;
        out.Error(4002, 1, 16,
                  std::string("The incoming tabular data stream (TDS) protocol stream is incorrect. ") +
                      error.what());
        out.Done(kDone, dsError, 0);
        // The inner catch is needed because an exception thrown inside a handler does not reach
        // the handlers beside it: TClosed would leave Run and skip the disconnect record.
        Send(out.Take());
      } catch (const TClosed&) {
      }
    }
  } catch (const TClosed&) {
  } catch (const std::exception& error) {
    // A fault of the stand-in itself: this connection ends, the others go on.
    Record({{"kind", "internal_error"}, {"error", error.what()}});
  }
  if (loggedIn) Record({{"kind", "disconnect"}, {"open_transaction", FTranCount > 0}});
}

// Expects PRELOGIN and then LOGIN7, waiting up to 60 seconds for each. Returns true only after the
// full login response is sent; a message of the wrong type throws and ends up as a malformed
// record.
bool TSession::Login() {
  TMessage message;
  if (ReadMessage(message, 60'000) != TRead::Message) return false;
  if (message.Type != ptPrelogin) throw TProtocolError("the first message is not PRELOGIN");
  const TPrelogin prelogin = ParsePrelogin(message.Payload);
  json record = {{"kind", "prelogin"}, {"version", prelogin.Version}, {"instance", prelogin.Instance}};
  // A value the client left out is recorded as null, which keeps it apart from a value of 0.
  record["encryption"] = prelogin.Encryption ? json(*prelogin.Encryption) : json(nullptr);
  record["mars"] = prelogin.Mars ? json(*prelogin.Mars) : json(nullptr);
  Record(record);
  Send(PreloginAnswer());

  if (ReadMessage(message, 60'000) != TRead::Message) return false;
  if (message.Type != ptLogin7) throw TProtocolError("PRELOGIN is not followed by LOGIN7");
  const TLogin7 login = ParseLogin7(message.Payload);
  const TSimOptions& options = FServer.Options();
  // The default is set before the database check, so a login that names no database is refused
  // when --database options are given and master is not among them.
  FDatabase = login.Database.empty() ? "master" : login.Database;
  TTokenWriter out;
  std::string refusal;
  if (login.IntegratedSecurity) {
    refusal = "integrated security";
    out.Error(18452, 1, 14,
              "Login failed. The login is from an untrusted domain and cannot be used with "
              "Integrated authentication.");
  } else if (!options.Accounts.empty() && (!options.Accounts.count(login.UserName) ||
                                           options.Accounts.at(login.UserName) != login.Password)) {
    // The user is looked up with count before at is called, because at throws for a name that is
    // not in the map.
    refusal = "wrong user or password";
    out.Error(18456, 1, 14, "Login failed for user '" + login.UserName + "'.");
  } else if (!options.Databases.empty() && !options.Databases.count(FDatabase)) {
    refusal = "unknown database";
    // Two errors for one refusal: the first names the database, the second says that the login
    // failed.
    out.Error(4060, 1, 11,
              "Cannot open database \"" + FDatabase + "\" requested by the login. The login failed.");
    out.Error(18456, 1, 14, "Login failed for user '" + login.UserName + "'.");
  }
  const std::string version = TdsVersionName(login.TdsVersion);
  // Written for accepted and refused logins alike, before either answer is sent. An empty refusal
  // means the login was accepted.
  Record({{"kind", "login"},
          {"user", login.UserName},
          {"database", FDatabase},
          {"tds_version", version},
          {"packet_size", login.PacketSize},
          {"app", login.AppName},
          {"host", login.HostName},
          {"server", login.ServerName},
          {"library", login.LibraryName},
          {"language", login.Language},
          {"option_flags", {login.OptionFlags1, login.OptionFlags2, login.TypeFlags, login.OptionFlags3}},
          {"features", login.Features},
          {"accepted", refusal.empty()},
          {"refusal", refusal}});
  if (!refusal.empty()) {
    out.Done(kDone, dsError, 0);
    Send(out.Take());
    return false;
  }
  // A client that asks for a later version is answered with 0x74000004; one that asks for an
  // earlier version keeps its own.
  FTdsVersion = std::min<uint32_t>(login.TdsVersion, 0x74000004);
  const size_t asked = login.PacketSize == 0 ? 4096 : login.PacketSize;
  // A request for 100 becomes 512 and one for 65535 becomes 32767. The result is also what the
  // packet size change below announces, so both sides work with the same number.
  const size_t packetSize = std::clamp<size_t>(asked, 512, 32767);
  out.EnvChangeText(ecDatabase, FDatabase, "master");
  out.EnvChangeBytes(ecCollation, kCollation, "");
  out.EnvChangeText(ecLanguage, "us_english", "");
  out.LoginAck(FTdsVersion);
  out.EnvChangeText(ecPacketSize, std::to_string(packetSize), "4096");
  // Acknowledged only if the login carried features, since a client that sent none does not expect
  // this token.
  if (!login.Features.empty()) out.FeatureExtAck();
  out.Done(kDone, dsFinal, 0);
  Send(out.Take());
  FPacketSize = packetSize;  // from the message after the login response on
  return true;
}

// Reads FTranCount at the moment of the call, so a Done written after a commit or begin has to be
// built after the count has changed.
uint16_t TSession::Status(uint16_t ABits) const {
  return static_cast<uint16_t>(ABits | (FTranCount > 0 ? dsInTransaction : 0));
}

// Only the outermost begin takes a descriptor and tells the client. Going from 0 to 1 sends the
// change; from 1 to 2 just the count moves.
void TSession::BeginTransaction(TTokenWriter& AOut) {
  if (FTranCount++ > 0) return;
  FDescriptor = FServer.NextTransaction();
  AOut.EnvChangeBytes(ecBeginTransaction, Descriptor(FDescriptor), "");
}

// Ends the transaction at whatever depth it stands, so a rollback at count 3 goes straight to 0.
// The callers check beforehand that one is open. The descriptor is sent as the old value and
// therefore has to be written before it is cleared.
void TSession::EndTransaction(TTokenWriter& AOut, uint8_t AChange) {
  AOut.EnvChangeBytes(AChange, "", Descriptor(FDescriptor));
  FTranCount = 0;
  FDescriptor = 0;
  FSavepoints.clear();
}

void TSession::Serve(const TMessage& AMessage) {
  TRun run;
  json record;
  // The ALL_HEADERS block with the transaction descriptor exists from TDS 7.2 on; a 7.1 request
  // begins directly with its content.
  const bool tds72 = FTdsVersion >= 0x72000000;
  if (AMessage.Type == ptAttention) {
    // Nothing is running (a hang is handled where it waits): the answer ends at once.
    Record({{"kind", "attention"}, {"running", false}});
    run.Out.Done(kDone, dsAttention, 0);
    Send(run.Out.Take());
    return;
  }
  TReader reader(AMessage.Payload);
  TAllHeaders headers;
  if (AMessage.Type == ptSqlBatch || AMessage.Type == ptRpc || AMessage.Type == ptTransactionManager)
    headers = ReadAllHeaders(reader, tds72);
  else
    throw TProtocolError("a message of type " + std::to_string(AMessage.Type) + " is not served");
  // Taken before anything runs, so the record shows the session as the request found it: a batch
  // that begins a transaction is recorded with false here.
  record["in_transaction"] = FTranCount > 0;
  if (!FDateFormat.empty()) record["dateformat"] = FDateFormat;
  if (headers.TransactionDescriptor) {
    record["txn"] = *headers.TransactionDescriptor;
    record["outstanding"] = headers.OutstandingRequests;
    // A descriptor that is not the session's: the client's idea of the transaction is stale.
    if (*headers.TransactionDescriptor != FDescriptor) record["stale_txn"] = true;
  }
  if (AMessage.Status & 0x18) record["reset_connection"] = true;

  if (AMessage.Type == ptSqlBatch) {
    record["kind"] = "batch";
    AnswerBatch(reader, record, run);
  } else if (AMessage.Type == ptRpc) {
    const std::vector<TRpcCall> calls = ReadRpcCalls(reader);
    run.InProc = true;
    for (size_t i = 0; i < calls.size() && !run.Hang; ++i) {
      // Each call starts from a copy of the common fields. With three calls and no hang, the first
      // two are recorded inside the loop and the third becomes the main record, completed below.
      // The answers gather in one TRun, so that last record lists those of all three calls.
      json callRecord = record;
      callRecord["kind"] = "rpc";
      if (calls.size() > 1) callRecord["batched"] = static_cast<int>(i);
      AnswerRpc(calls[i], callRecord, run);
      if (i + 1 < calls.size()) Record(callRecord);
      else record = callRecord;
    }
  } else {
    const TTmCall call = ReadTmCall(reader);
    record["kind"] = "tm";
    record["request"] = TmRequestName(call.Type);
    record["name"] = call.Name;
    if (call.IsolationLevel) record["isolation"] = *call.IsolationLevel;
    if (call.BeginAfter) {
      record["begin_after"] = true;
      record["begin_name"] = call.BeginName;
    }
    AnswerTm(call, run);
  }
  if (!run.Answers.empty()) record["answers"] = run.Answers;
  if (run.Hang) record["hang"] = true;
  Record(record);
  if (run.Hang) return FinishHang(run);
  // The statements before this point wrote their Done tokens with dsMore, not knowing whether
  // another would follow; the response is closed once, when everything has run.
  run.Out.EndResponse();
  Send(run.Out.Take());
}

// Returning normally means the client cancelled, and Run goes on to read the next request. Both
// other outcomes throw TClosed, which ends the connection.
void TSession::FinishHang(const TRun& ARun) {
  // Silence until the client cancels; what was already produced is not sent.
  TMessage message;
  // poll counts in milliseconds, so the default of 60 seconds becomes 60000.
  switch (ReadMessage(message, ARun.HangSeconds * 1000)) {
    case TRead::Closed:
      throw TClosed();
    case TRead::TimedOut:
      Record({{"kind", "hang_expired"}});
      throw TClosed();
    case TRead::Message:
      break;
  }
  if (message.Type != ptAttention)
    throw TProtocolError("a new request while the previous one is still running");
  Record({{"kind", "attention"}, {"running", true}});
  TTokenWriter out;
  // A cancel leaves the transaction open, so the status still carries the in-transaction bit if
  // there is one.
  out.Done(kDone, Status(dsAttention), 0);
  Send(out.Take());
}

void TSession::AnswerBatch(TReader& AReader, json& ARecord, TRun& ARun) {
  // The text is UTF-16 with two bytes per unit; an odd number of bytes would leave half a unit at
  // the end.
  if (AReader.Left() % 2) throw TProtocolError("SQL batch text of an odd number of bytes");
  const std::string sql = AReader.Ucs2(AReader.Left() / 2);
  ARecord["sql"] = sql;
  RunStatements(sql, ARun);
  // A batch of only blanks or semicolons runs no statement and writes nothing, yet the client
  // waits for an answer, so it gets a bare Done.
  if (!ARun.Hang && ARun.Out.Empty()) ARun.Out.Done(kDone, Status(dsFinal), 0);
}

void TSession::AnswerRpc(const TRpcCall& ACall, json& ARecord, TRun& ARun) {
  // A well-known procedure may arrive as a number without a name. The lower-case copy is for
  // comparing and recording; the original spelling goes into the EXEC text and the error message.
  std::string name = ACall.ProcName.empty() ? ProcIdName(ACall.ProcId) : ACall.ProcName;
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  ARecord["proc"] = lower;
  if (ACall.ProcId) ARecord["proc_id"] = ACall.ProcId;
  if (ACall.Options) ARecord["options"] = ACall.Options;
  const std::vector<json>& parameters = ACall.Parameters;
  ARecord["params"] = parameters;
  // The error flag is set aside so that the return status speaks for this call alone. If the first
  // of two calls fails and the second works, they return -6 and 0, and the flag is joined again at
  // the end.
  bool hadError = ARun.Error;
  ARun.Error = false;
  std::optional<int32_t> returnedHandle;

  // A missing, null or non-integer parameter gives nullopt, which the callers report as handle
  // NULL.
  const auto handleAt = [&](size_t AIndex) -> std::optional<int32_t> {
    if (parameters.size() <= AIndex || !parameters[AIndex].at("value").is_number_integer()) return std::nullopt;
    return parameters[AIndex].at("value").get<int32_t>();
  };
  // Runs ASql with the values from AFirstValue on, checked against ADeclaration.
  const auto execute = [&](const std::string& ASql, const std::string& ADeclaration, size_t AFirstValue) {
    ARecord["sql"] = ASql;
    ARecord["decl"] = ADeclaration;
    json values = json::array();
    for (size_t i = AFirstValue; i < parameters.size(); ++i) values.push_back(parameters[i]);
    ARecord["values"] = values;
    // Only the number of values is compared, not names or types. With "@P1 int,@P2 int" and one
    // value, declared[1] is the first without a value, so error 8178 names @P2.
    const std::vector<std::string> declared = DeclaredParameters(ADeclaration);
    if (values.size() > declared.size()) {
      WriteError(ARun, 8144, "Procedure or function " + lower + " has too many arguments specified.");
      return;
    }
    if (values.size() < declared.size()) {
      WriteError(ARun, 8178,
                 "The parameterized query '(" + ADeclaration + ")" + ASql.substr(0, 100) +
                     "' expects the parameter '" + declared[values.size()] + "', which was not supplied.");
      return;
    }
    // The statement runs with its parameter markers in place, so a rule has to match "WHERE id =
    // @P1" and not the value.
    RunStatements(ASql, ARun);
  };

  if (lower == "sp_executesql") {
    if (parameters.empty() || !IsTextParameter(parameters[0])) {
      WriteError(ARun, 214, "Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'.");
    } else if (parameters.size() > 1 && !IsTextParameter(parameters[1])) {
      WriteError(ARun, 214, "Procedure expects parameter '@params' of type 'ntext/nchar/nvarchar'.");
    } else {
      // The statement is parameter 0, the declaration 1 and the values start at 2. A call with the
      // statement alone has an empty declaration and no values.
      execute(ParameterText(parameters[0]), parameters.size() > 1 ? ParameterText(parameters[1]) : "", 2);
    }
  } else if (lower == "sp_prepexec" || lower == "sp_prepare") {
    // Here the handle comes first, then the declaration, then the statement. A null declaration
    // means no parameters; one that is neither null nor Unicode text is refused.
    if (parameters.size() < 3 || !parameters[0].value("output", false) || !IsTextParameter(parameters[2]) ||
        (!parameters[1].value("null", true) && !IsTextParameter(parameters[1]))) {
      WriteError(ARun, 214, "Procedure " + lower + " expects @handle OUTPUT, @params and @stmt.");
    } else {
      // Stored before the statement runs, so the handle is returned and usable even if that first
      // execution ends in an error.
      const int32_t handle = FNextHandle++;
      const std::string sql = ParameterText(parameters[2]);
      const std::string declaration = parameters[1].value("null", true) ? "" : ParameterText(parameters[1]);
      FPrepared[handle] = {sql, declaration};
      ARecord["handle"] = handle;
      returnedHandle = handle;
      if (lower == "sp_prepexec") {
        execute(sql, declaration, 3);
      } else {
        ARecord["sql"] = sql;
        ARecord["decl"] = declaration;
      }
    }
  } else if (lower == "sp_execute") {
    const std::optional<int32_t> handle = handleAt(0);
    ARecord["handle"] = handle ? json(*handle) : json(nullptr);
    if (!handle || !FPrepared.count(*handle)) {
      WriteError(ARun, 8179, "Could not find prepared statement with handle " +
                                 (handle ? std::to_string(*handle) : std::string("NULL")) + ".");
    } else {
      const TPrepared prepared = FPrepared.at(*handle);
      execute(prepared.Sql, prepared.Declaration, 1);
    }
  } else if (lower == "sp_unprepare") {
    const std::optional<int32_t> handle = handleAt(0);
    ARecord["handle"] = handle ? json(*handle) : json(nullptr);
    // erase returns how many entries it removed, so releasing the same handle a second time gets
    // error 8179.
    if (!handle || FPrepared.erase(*handle) == 0)
      WriteError(ARun, 8179, "Could not find prepared statement with handle " +
                                 (handle ? std::to_string(*handle) : std::string("NULL")) + ".");
  } else {
    // Other procedures are offered to the rules as "EXEC" and the name. The parameters are not
    // part of that text, so a rule cannot tell calls apart by their values.
    const std::string statement = "EXEC " + name;
    ARecord["sql"] = statement;
    std::optional<TRule> rule;
    try {
      rule = FServer.Rules().Find(statement);
    } catch (const std::exception& error) {
      WriteError(ARun, 50000, error.what());
    }
    // If the rule table could not be read, its error is already written, and error 2812 would hide
    // the real reason.
    if (rule) RunRule(*rule, statement, ARun);
    else if (!ARun.Error) WriteError(ARun, 2812, "Could not find stored procedure '" + name + "'.");
  }
  // Nothing produced so far is sent in a hang, so the closing tokens are left out.
  if (ARun.Hang) return;
  // TDS expects the return status first, then output values, then DONEPROC. The handle goes back
  // under the name the client gave its first parameter.
  ARun.Out.ReturnStatus(ARun.Error ? -6 : 0);
  if (returnedHandle) ARun.Out.ReturnValue(1, parameters[0].value("name", ""), ParseColumnType("int"), *returnedHandle);
  ARun.Out.Done(kDoneProc, Status(dsMore | (ARun.Error ? dsError : 0)), 0);
  ARun.Error = ARun.Error || hadError;
}

// The binary counterpart of the BEGIN, COMMIT, ROLLBACK and SAVE statements in RunBuiltIn, working
// on the same session state. The error paths return early because WriteError has already written a
// Done.
void TSession::AnswerTm(const TTmCall& ACall, TRun& ARun) {
  TTokenWriter& out = ARun.Out;
  switch (ACall.Type) {
    case tmBeginXact:
      BeginTransaction(out);
      break;
    case tmCommitXact: case tmRollbackXact: {
      const bool commit = ACall.Type == tmCommitXact;
      if (FTranCount == 0) {
        WriteError(ARun, commit ? 3902 : 3903,
                   std::string("The ") + (commit ? "COMMIT" : "ROLLBACK") +
                       " TRANSACTION request has no corresponding BEGIN TRANSACTION.");
        return;
      }
      const auto savepoint = std::find(FSavepoints.begin(), FSavepoints.end(), ACall.Name);
      if (!commit && !ACall.Name.empty() && savepoint != FSavepoints.end()) {
        // Rolling back to a savepoint drops the later ones but keeps the savepoint itself, so it
        // can be used again: from a, b, c a rollback to a leaves a. The transaction stays open. A
        // name that is not found ends the whole transaction below.
        FSavepoints.erase(savepoint + 1, FSavepoints.end());
      } else if (commit && FTranCount > 1) {
        --FTranCount;
      } else {
        EndTransaction(out, commit ? ecCommitTransaction : ecRollbackTransaction);
      }
      // Runs after the old transaction has ended, so the client sees the end of one descriptor
      // before the start of the next.
      if (ACall.BeginAfter) BeginTransaction(out);
      break;
    }
    case tmSaveXact:
      if (FTranCount == 0) {
        WriteError(ARun, 628, "Cannot issue SAVE TRANSACTION when there is no active transaction.");
        return;
      }
      FSavepoints.push_back(ACall.Name);
      break;
    default:
      WriteError(ARun, 8501, "MSDTC on server 'NVQTDSSIM' is unavailable.");
      return;
  }
  out.Done(kDone, Status(dsFinal), 0);
}

// Stops at the first statement that returns false, after a hang or an error that aborts the batch;
// the statements behind it are neither run nor recorded as answered.
bool TSession::RunStatements(const std::string& ASql, TRun& ARun) {
  for (const std::string& statement : SplitStatements(ASql))
    if (!RunStatement(statement, ARun)) return false;
  return true;
}

// Writes the error together with the Done that ends its statement, so callers add no Done of their
// own. It also appends "error N" as the last answer, an entry that RunRule then replaces.
void TSession::WriteError(TRun& ARun, int32_t ANumber, const std::string& AMessage, uint8_t AClass,
                          uint8_t AState) {
  ARun.Out.Error(ANumber, AState, AClass, AMessage);
  ARun.Out.Done(DoneToken(ARun), Status(dsMore | dsError), 0);
  ARun.Error = true;
  ARun.Answers.push_back("error " + std::to_string(ANumber));
}

void TSession::WriteResult(const TCannedResult& AResult, TRun& ARun) {
  if (AResult.HasColumns) {
    ARun.Out.ColMetadata(AResult.Columns);
    for (const json& row : AResult.Rows) ARun.Out.Row(AResult.Columns, row);
    ARun.Out.Done(DoneToken(ARun), Status(dsMore | dsCount), AResult.Rows.size());
  } else {
    // A count of 0 is sent as a count, while an empty RowCount leaves out dsCount, and the 0 that
    // goes with it then means nothing.
    ARun.Out.Done(DoneToken(ARun), Status(dsMore | (AResult.RowCount ? dsCount : 0)),
                  static_cast<uint64_t>(AResult.RowCount.value_or(0)));
  }
}

// Returns whether the batch goes on, not whether the statement succeeded: a plain error still
// returns true.
bool TSession::RunStatement(const std::string& AStatement, TRun& ARun) {
  // Under SET IMPLICIT_TRANSACTIONS ON the first statement that touches data opens one.
  if (FImplicitTransactions && FTranCount == 0 &&
      (Matches(AStatement, R"(^(INSERT|UPDATE|DELETE|MERGE|TRUNCATE)\b)") ||
       (Matches(AStatement, R"(^SELECT\b)") && Matches(AStatement, R"(\bFROM\b)"))))
    BeginTransaction(ARun.Out);
  std::optional<TRule> rule;
  try {
    // Rules come before the built-in answers, so a table can replace any of them. A rule that
    // matches BEGIN TRAN answers it, but the built-in code that opens the transaction does not
    // run.
    rule = FServer.Rules().Find(AStatement);
  } catch (const std::exception& error) {
    WriteError(ARun, 50000, error.what());
    return true;
  }
  if (rule) return RunRule(*rule, AStatement, ARun);
  if (RunBuiltIn(AStatement, ARun)) return true;
  WriteError(ARun, 50000, "nvq-tds-sim: no rule answers this statement: " + AStatement.substr(0, 200));
  return true;
}

bool TSession::RunRule(const TRule& ARule, const std::string& AStatement, TRun& ARun) {
  // Checked before any result is written. The false return stops the batch, and Serve then waits
  // in FinishHang.
  if (ARule.Hang) {
    ARun.Hang = true;
    ARun.HangSeconds = ARule.HangSeconds;
    ARun.Answers.push_back("rule " + std::to_string(ARule.Index) + " hang");
    return false;
  }
  // A row value that does not fit its column type can throw while it is being written; the client
  // then gets an error that names the rule.
  try {
    for (const TCannedResult& result : ARule.Results) WriteResult(result, ARun);
  } catch (const std::exception& error) {
    WriteError(ARun, 50000, "rule " + std::to_string(ARule.Index) + ": " + error.what());
    return true;
  }
  const bool insert = Matches(AStatement, R"(^INSERT\b)");
  // An identity given by the rule wins, even a null one or one beside an error. Otherwise a
  // successful INSERT takes the next number of the whole server, so two connections do not get the
  // same one.
  if (ARule.SetsIdentity) FLastIdentity = ARule.Identity;
  else if (insert && !ARule.Error) FLastIdentity = FServer.NextIdentity();
  if (!ARule.Error) {
    // A rule without results still has to end its statement, so it gets a Done without a count.
    if (ARule.Results.empty()) ARun.Out.Done(DoneToken(ARun), Status(dsMore), 0);
    ARun.Answers.push_back("rule " + std::to_string(ARule.Index));
    return true;
  }
  const TCannedError& error = *ARule.Error;
  WriteError(ARun, error.Number, error.Message, error.Class, error.State);
  // Replaces the entry WriteError has just added, so "error 1222" becomes "rule 3 error 1222".
  ARun.Answers.back() = "rule " + std::to_string(ARule.Index) + " error " + std::to_string(error.Number);
  if (error.Abort == TAbort::Transaction && FTranCount > 0)
    EndTransaction(ARun.Out, ecRollbackTransaction);
  // Statement lets the batch continue; Batch and Transaction both end it.
  return error.Abort == TAbort::Statement;
}

// Returns false when no built-in answer fits. regex_match has to cover the whole statement, while
// the Matches tests look only at its start, so the order counts: the two SET forms that change the
// session stand before the general SET.
bool TSession::RunBuiltIn(const std::string& AStatement, TRun& ARun) {
  std::smatch match;
  // Called after the state has changed, since Status reads the transaction count. It returns true
  // so that a branch can end with it.
  const auto done = [&](const char* AName) {
    ARun.Out.Done(DoneToken(ARun), Status(dsMore), 0);
    ARun.Answers.push_back(AName);
    return true;
  };
  if (std::regex_match(AStatement, match, std::regex(R"(IF\s+@@TRANCOUNT\s*>\s*0\s+(.*))", kIcase))) {
    if (FTranCount > 0) return RunStatement(Trimmed(match.str(1)), ARun);
    // With no open transaction the guarded statement is not run, and a bare Done answers the IF.
    return done("if trancount");
  }
  if (std::regex_match(AStatement, std::regex(R"(BEGIN\s+TRAN(SACTION)?(\s+\w+)?)", kIcase))) {
    BeginTransaction(ARun.Out);
    return done("begin tran");
  }
  if (std::regex_match(AStatement, std::regex(R"(COMMIT(\s+(TRAN(SACTION)?|WORK))?(\s+\w+)?)", kIcase))) {
    if (FTranCount == 0) {
      WriteError(ARun, 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
      return true;
    }
    // At count 2 a commit only steps down to 1 and the client is told nothing; at 1 the
    // transaction really ends.
    if (FTranCount > 1) --FTranCount;
    else EndTransaction(ARun.Out, ecCommitTransaction);
    return done("commit");
  }
  if (std::regex_match(AStatement, match, std::regex(R"(ROLLBACK(\s+(TRAN(SACTION)?|WORK))?(\s+(\w+))?)", kIcase))) {
    if (FTranCount == 0) {
      WriteError(ARun, 3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
      return true;
    }
    // Group 5 is the name alone: "ROLLBACK TRAN sp1" gives sp1, while "ROLLBACK TRAN" leaves it
    // empty and ends the whole transaction.
    const std::string name = match.str(5);
    const auto savepoint = std::find(FSavepoints.begin(), FSavepoints.end(), name);
    if (!name.empty() && savepoint != FSavepoints.end()) FSavepoints.erase(savepoint + 1, FSavepoints.end());
    else EndTransaction(ARun.Out, ecRollbackTransaction);
    return done("rollback");
  }
  if (std::regex_match(AStatement, match, std::regex(R"(SAVE\s+TRAN(SACTION)?\s+(\w+))", kIcase))) {
    if (FTranCount == 0) {
      WriteError(ARun, 628, "Cannot issue SAVE TRANSACTION when there is no active transaction.");
      return true;
    }
    FSavepoints.push_back(match.str(2));
    return done("save tran");
  }
  if (std::regex_match(AStatement, match, std::regex(R"(SET\s+IMPLICIT_TRANSACTIONS\s+(ON|OFF))", kIcase))) {
    FImplicitTransactions = Matches(match.str(1), "ON");
    return done("set");
  }
  if (std::regex_match(AStatement, match, std::regex(R"(SET\s+DATEFORMAT\s+(\w+))", kIcase))) {
    // Kept for the records of later requests; Serve copies it before a request runs, so the batch
    // that sets it does not show it yet.
    FDateFormat = ToLowerAscii(match.str(1));
    return done("set");
  }
  if (Matches(AStatement, R"(^SET\s)")) return done("set");
  if (Matches(AStatement, R"(^DECLARE\s+@)")) return done("declare");
  if (std::regex_match(AStatement, match, std::regex(R"(USE\s+\[?(\w+)\]?)", kIcase))) {
    if (!FServer.Options().Databases.empty() && !FServer.Options().Databases.count(match.str(1))) {
      WriteError(ARun, 911, "Database '" + match.str(1) + "' does not exist. Make sure that the name is entered correctly.", 16, 1);
      return true;
    }
    // The change carries the new and the old name, so it has to be written before FDatabase is
    // overwritten.
    ARun.Out.EnvChangeText(ecDatabase, match.str(1), FDatabase);
    FDatabase = match.str(1);
    return done("use");
  }
  if (Matches(AStatement, R"(^(INSERT|UPDATE|DELETE|MERGE)\b)")) {
    const bool insert = Matches(AStatement, R"(^INSERT\b)");
    const int64_t rows = insert ? InsertedRows(AStatement) : 1;
    ARun.Out.Done(DoneToken(ARun), Status(dsMore | dsCount), static_cast<uint64_t>(rows));
    if (insert) FLastIdentity = FServer.NextIdentity();
    // UPDATE, DELETE and MERGE are all recorded as "update".
    ARun.Answers.push_back(insert ? "insert" : "update");
    return true;
  }
  return BuiltInSelect(AStatement, ARun);
}

// Answers a SELECT without FROM, one column per item. It is all or nothing: tokens are written
// only after each item has been recognised, so an unknown item returns false with the output
// untouched.
bool TSession::BuiltInSelect(const std::string& AStatement, TRun& ARun) {
  std::smatch match;
  if (!std::regex_match(AStatement, match, std::regex(R"(SELECT\s+([\s\S]*))", kIcase)) ||
      Matches(AStatement, R"(\bFROM\b)"))
    return false;
  TCannedResult result;
  result.HasColumns = true;
  json row = json::array();
  for (const std::string& item : SplitOutside(match.str(1), ',', true)) {
    std::string expression = item, alias;
    std::smatch named;
    if (std::regex_match(item, named, std::regex(R"(([\s\S]*\S)\s+AS\s+\[?(\w+)\]?)", kIcase))) {
      // "CAST(x AS BIGINT)" is no alias: the AS of an alias stands outside parentheses.
      const std::string before = named.str(1);
      // For "CAST(SCOPE_IDENTITY() AS BIGINT) AS id" the greedy pattern splits at the last AS; the
      // text before it has two opening and two closing parentheses, so id is the alias.
      if (std::count(before.begin(), before.end(), '(') == std::count(before.begin(), before.end(), ')')) {
        expression = before;
        alias = named.str(2);
      }
    }
    std::string type;
    json value;
    std::smatch property;
    // These tests search inside the expression, so a function wrapped in a CAST is found as well.
    // The first test that fits decides.
    if (Matches(expression, R"(SCOPE_IDENTITY\s*\(\s*\)|@@IDENTITY)")) {
      // SCOPE_IDENTITY() is numeric(38,0) in SQL Server; a cast to bigint in the expression
      // changes the column type accordingly.
      type = Matches(expression, R"(AS\s+BIGINT)") ? "bigint" : "numeric(38,0)";
      value = FLastIdentity;
    } else if (Matches(expression, R"(SYSDATETIME\s*\(\s*\))")) {
      type = "datetime2(7)";
      value = FServer.Options().Clock;
    } else if (Matches(expression, R"(GETDATE\s*\(\s*\)|CURRENT_TIMESTAMP)")) {
      type = "datetime";
      value = FServer.Options().Clock;
    } else if (Matches(expression, R"(@@VERSION)")) {
      type = "nvarchar(300)";
      value = "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) (nvq-tds-sim)";
    } else if (Matches(expression, R"(@@SPID)")) {
      type = "smallint";
      value = FSpid;
    } else if (Matches(expression, R"(@@TRANCOUNT)")) {
      type = "int";
      value = FTranCount;
    } else if (Matches(expression, R"(DB_NAME\s*\(\s*\))")) {
      type = "nvarchar(128)";
      value = FDatabase;
    } else if (Matches(expression, R"(@@SERVERNAME)")) {
      type = "nvarchar(128)";
      value = "NVQTDSSIM";
    } else if (std::regex_search(expression, property,
                                 std::regex(R"(SERVERPROPERTY\s*\(\s*N?'(\w+)'\s*\))", kIcase))) {
      const std::string name = property.str(1);
      // The type for the text properties; EngineEdition replaces it with int below. An unknown
      // property gives a null value, not an error.
      type = "nvarchar(128)";
      if (Matches(name, "^ProductVersion$")) value = "15.0.2000.5";
      else if (Matches(name, "^ProductLevel$")) value = "RTM";
      else if (Matches(name, "^Edition$")) value = "Developer Edition (64-bit)";
      else if (Matches(name, "^EngineEdition$")) type = "int", value = 3;
      else if (Matches(name, "^ServerName$|^MachineName$")) value = "NVQTDSSIM";
      else value = nullptr;
    } else if (std::regex_match(expression, std::regex(R"(-?\d+)"))) {
      type = "int";
      value = std::stoll(expression);
    } else {
      return false;
    }
    // An item without an alias becomes a column with an empty name.
    result.Columns.push_back({alias, ParseColumnType(type)});
    row.push_back(value);
  }
  result.Rows.push_back(row);
  WriteResult(result, ARun);
  ARun.Answers.push_back("select");
  return true;
}

}  // namespace nvq::tds
