// Reading the client's messages.
#include "tools/tds_sim/tds_requests.h"

#include "platform/utf16.h"
#include "tools/tds_sim/tds_types.h"

namespace nvq::tds {
namespace {

// Turns the payloads of client messages into plain structs and builds the server's PRELOGIN
// answer; input that breaks a rule ends in TProtocolError. PRELOGIN and LOGIN7 point to their data
// by offsets from the start of the message, so their parsers take the whole payload and check each
// range they follow. The session requests are read front to back from one shared TReader:
// ReadAllHeaders has to run first, since ReadRpcCalls and ReadTmCall consume everything up to the
// end. TdsVersionName and ProcIdName also serve the parsers as validity tests, an empty name
// meaning unknown.
enum : uint8_t {
  poVersion = 0, poEncryption = 1, poInstance = 2, poThreadId = 3, poMars = 4, poTraceId = 5,
  poFedAuthRequired = 6, poNonce = 7, poTerminator = 0xFF,
};

// The size of LOGIN7's fixed part up to and including cbSSPILong (TDS 7.2 on).
constexpr size_t kLogin7FixedSize = 94;
// Up to 7.1 the fixed part ends with the attach-file field: 36 bytes of numbers and flags, nine
// 4-byte fields, a 6-byte client id and two more fields, 36 + 36 + 6 + 8 = 86.
constexpr size_t kLogin7FixedSize71 = 86;

// Offset counts bytes from the start of the message. Length counts UTF-16 units for the texts,
// which therefore take Length * 2 bytes, but bytes for the extension field.
struct TOffset {
  uint16_t Offset = 0, Length = 0;
};

std::string LoginText(std::string_view APayload, TOffset AField, const char* AName) {
  // An empty field returns before the range check, so its offset may hold anything.
  if (AField.Length == 0) return "";
  if (static_cast<size_t>(AField.Offset) + AField.Length * 2u > APayload.size())
    throw TProtocolError(std::string("LOGIN7 ") + AName + " lies outside the message");
  return Utf16LeToUtf8(APayload.substr(AField.Offset, AField.Length * 2u));
}

// A LOGIN7 password: every byte had its nibbles swapped and was XORed with 0xA5.
std::string Unscramble(std::string_view APayload, TOffset AField) {
  if (static_cast<size_t>(AField.Offset) + AField.Length * 2u > APayload.size())
    throw TProtocolError("LOGIN7 password lies outside the message");
  std::string bytes(APayload.substr(AField.Offset, AField.Length * 2u));
  for (char& c : bytes) {
    // Undoes the client's steps in reverse order, XOR first and then the swap. An 'a' (0x61)
    // arrives as 0xB3: 0xB3 ^ 0xA5 = 0x16, swapped 0x61.
    const auto b = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ 0xA5);
    c = static_cast<char>(static_cast<uint8_t>(b << 4 | b >> 4));
  }
  return Utf16LeToUtf8(bytes);
}

std::string Ucs2Name(std::string_view ABytes) {
  // Transaction names are counted in bytes, not characters, so an odd count can arrive and would
  // split a UTF-16 unit.
  if (ABytes.size() % 2) throw TProtocolError("odd byte count in a transaction name");
  return Utf16LeToUtf8(ABytes);
}

}  // namespace

TPrelogin ParsePrelogin(std::string_view APayload) {
  TReader reader(APayload);
  TPrelogin prelogin;
  bool first = true;
  for (;;) {
    // Each table entry is five bytes: token, offset and length, the last two big-endian. A table
    // without its terminator runs the reader dry, which throws.
    const uint8_t token = reader.U8();
    if (token == poTerminator) break;
    const uint16_t offset = reader.U16Be(), length = reader.U16Be();
    // The reader guards only the table; the option's data is reached by offset and needs its own
    // check.
    if (static_cast<size_t>(offset) + length > APayload.size())
      throw TProtocolError("PRELOGIN option " + std::to_string(token) + " lies outside the message");
    if (first && token != poVersion) throw TProtocolError("PRELOGIN does not start with VERSION");
    first = false;
    const std::string_view data = APayload.substr(offset, length);
    switch (token) {
      case poVersion:
        if (length != 6) throw TProtocolError("PRELOGIN VERSION is not six bytes");
        prelogin.Version = Hex(data);
        break;
      case poEncryption:
        if (length != 1) throw TProtocolError("PRELOGIN ENCRYPTION is not one byte");
        prelogin.Encryption = static_cast<uint8_t>(data[0]);
        break;
      case poInstance:
        // The name ends at the first NUL; without one, find returns npos and the whole field is
        // taken.
        prelogin.Instance = std::string(data.substr(0, data.find('\0')));
        break;
      case poMars:
        if (length != 1) throw TProtocolError("PRELOGIN MARS is not one byte");
        prelogin.Mars = static_cast<uint8_t>(data[0]);
        break;
      case poThreadId: case poTraceId: case poFedAuthRequired: case poNonce:
        break;
      default:
        throw TProtocolError("PRELOGIN option " + std::to_string(token) + " is unknown");
    }
  }
  // Still set only when the terminator was the very first token.
  if (first) throw TProtocolError("PRELOGIN without options");
  return prelogin;
}

std::string PreloginAnswer() {
  // Options: VERSION, ENCRYPTION, INSTOPT, THREADID, MARS, then the terminator.
  const uint8_t tokens[] = {poVersion, poEncryption, poInstance, poThreadId, poMars};
  // Same order as tokens, since the loop pairs them by index. The explicit sizes keep the NUL
  // bytes, at which a plain C string would end.
  const std::string data[] = {std::string("\x0F\x00\x07\xD0\x00\x00", 6),
                              std::string("\x02", 1),  // ENCRYPT_NOT_SUP
                              std::string("\x00", 1), std::string(), std::string("\x00", 1)};
  TWriter writer;
  // The data starts behind five 5-byte entries and the terminator, at 5 * 5 + 1 = 26. VERSION
  // takes 26 to 31, so ENCRYPTION lies at 32, INSTOPT at 33, and the empty THREADID shares offset
  // 34 with MARS.
  uint16_t offset = static_cast<uint16_t>(sizeof tokens * 5 + 1);
  for (size_t i = 0; i < sizeof tokens; ++i) {
    writer.U8(tokens[i]);
    writer.U16Be(offset);
    writer.U16Be(static_cast<uint16_t>(data[i].size()));
    offset = static_cast<uint16_t>(offset + data[i].size());
  }
  writer.U8(poTerminator);
  for (const std::string& bytes : data) writer.Bytes(bytes);
  return writer.Take();
}

std::string TdsVersionName(uint32_t AVersion) {
  switch (AVersion) {
    case 0x70000000: return "7.0";
    case 0x71000000: case 0x71000001: return "7.1";
    case 0x72090002: return "7.2";
    case 0x730A0003: case 0x730B0003: return "7.3";
    case 0x74000004: return "7.4";
    default: return "";
  }
}

TLogin7 ParseLogin7(std::string_view APayload) {
  TReader reader(APayload);
  TLogin7 login;
  const uint32_t length = reader.U32();
  if (length != APayload.size())
    throw TProtocolError("LOGIN7 says " + std::to_string(length) + " bytes, the message holds " +
                         std::to_string(APayload.size()));
  login.TdsVersion = reader.U32();
  if (TdsVersionName(login.TdsVersion).empty())
    throw TProtocolError("LOGIN7 asks for an unknown TDS version");
  // Decides which fixed size applies and whether a FeatureExt block is looked for.
  const bool tds72 = login.TdsVersion >= 0x72000000;
  if (APayload.size() < (tds72 ? kLogin7FixedSize : kLogin7FixedSize71))
    throw TProtocolError("LOGIN7 shorter than its fixed part");
  login.PacketSize = reader.U32();
  reader.U32();  // client program version
  login.ClientPid = reader.U32();
  reader.U32();  // connection id
  login.OptionFlags1 = reader.U8();
  login.OptionFlags2 = reader.U8();
  login.TypeFlags = reader.U8();
  login.OptionFlags3 = reader.U8();
  reader.U32();  // client time zone
  reader.U32();  // client LCID
  const auto field = [&] {
    TOffset f;
    f.Offset = reader.U16();
    f.Length = reader.U16();
    return f;
  };
  // Declarators are initialized from left to right, so their order here is the order on the wire
  // and must stay so.
  const TOffset host = field(), user = field(), password = field(), app = field(),
                server = field(), extension = field(), library = field(), language = field(),
                database = field();
  reader.Bytes(6);  // client id (MAC address)
  const TOffset sspi = field();
  field();  // attach database file
  login.HostName = LoginText(APayload, host, "HostName");
  login.UserName = LoginText(APayload, user, "UserName");
  login.Password = Unscramble(APayload, password);
  login.AppName = LoginText(APayload, app, "AppName");
  login.ServerName = LoginText(APayload, server, "ServerName");
  login.LibraryName = LoginText(APayload, library, "CltIntName");
  login.Language = LoginText(APayload, language, "Language");
  login.Database = LoginText(APayload, database, "Database");
  // Either sign is enough: the flag bit or a non-empty SSPI field.
  login.IntegratedSecurity = (login.OptionFlags2 & 0x80) != 0 || sspi.Length != 0;
  if (tds72 && (login.OptionFlags3 & 0x10) && extension.Length >= 4) {
    // fExtension: the field holds the offset of the FeatureExt block.
    if (static_cast<size_t>(extension.Offset) + 4 > APayload.size())
      throw TProtocolError("LOGIN7 extension lies outside the message");
    // Two hops: the extension field points to four bytes, and these hold the block's offset from
    // the start of the message.
    TReader at(APayload.substr(extension.Offset, 4));
    const uint32_t featureOffset = at.U32();
    if (featureOffset >= APayload.size()) throw TProtocolError("LOGIN7 FeatureExt lies outside the message");
    TReader features(APayload.substr(featureOffset));
    for (;;) {
      const uint8_t id = features.U8();
      if (id == 0xFF) break;
      login.Features.push_back(id);
      // The feature's data is skipped by its 32-bit length; only the id is kept. A list without
      // the 0xFF end runs into the reader's check and throws.
      features.Bytes(features.U32());
    }
  }
  return login;
}

TAllHeaders ReadAllHeaders(TReader& AReader, bool ARequired) {
  TAllHeaders headers;
  // Nothing is consumed here, so the reader still stands at the request itself.
  if (!ARequired) return headers;
  const size_t start = AReader.Offset();
  const uint32_t total = AReader.U32();
  // The total includes its own four bytes. Testing for less than 4 first keeps the subtraction
  // from wrapping.
  if (total < 4 || total - 4 > AReader.Left()) throw TProtocolError("ALL_HEADERS length is wrong");
  headers.Present = true;
  while (AReader.Offset() - start < total) {
    const uint32_t length = AReader.U32();
    // A header's length includes its own four bytes, already read, and the two of the type. With
    // one transaction header, total is 22 and length 18: 18 - 4 = 14 equals 22 - 8, so it just
    // fits.
    if (length < 6 || length - 4 > total - (AReader.Offset() - start))
      throw TProtocolError("a header's length runs past ALL_HEADERS");
    const uint16_t type = AReader.U16();
    TReader data(AReader.Bytes(length - 6));
    if (type == 2) {
      // Length 4, type 2, descriptor 8 and request count 4 make 18.
      if (length != 18) throw TProtocolError("transaction descriptor header is not 18 bytes");
      headers.TransactionDescriptor = data.U64();
      headers.OutstandingRequests = data.U32();
    } else if (type != 1 && type != 3) {
      throw TProtocolError("unknown header type " + std::to_string(type) + " in ALL_HEADERS");
    }
  }
  // A tail too short for a header length lets the reads step past the end, which shows here.
  if (AReader.Offset() - start != total) throw TProtocolError("ALL_HEADERS length is wrong");
  // Tests presence, not value: a descriptor of 0 is accepted.
  if (!headers.TransactionDescriptor)
    throw TProtocolError("ALL_HEADERS without the transaction descriptor header");
  return headers;
}

std::string ProcIdName(uint16_t AProcId) {
  static const char* const kNames[] = {
      "",           "sp_cursor",        "sp_cursoropen",    "sp_cursorprepare",
      "sp_cursorexecute", "sp_cursorprepexec", "sp_cursorunprepare", "sp_cursorfetch",
      "sp_cursoroption",  "sp_cursorclose",    "sp_executesql",      "sp_prepare",
      "sp_execute",       "sp_prepexec",       "sp_prepexecrpc",     "sp_unprepare"};
  // The id is the index, with slot 0 a filler: 10 gives sp_executesql.
  return AProcId >= 1 && AProcId <= 15 ? kNames[AProcId] : "";
}

std::vector<TRpcCall> ReadRpcCalls(TReader& AReader) {
  std::vector<TRpcCall> calls;
  for (;;) {
    TRpcCall call;
    const uint16_t nameLength = AReader.U16();
    // 0xFFFF in place of a name length marks a call by number, with the id in the next two bytes.
    if (nameLength == 0xFFFF) {
      call.ProcId = AReader.U16();
      if (ProcIdName(call.ProcId).empty())
        throw TProtocolError("RPC procedure id " + std::to_string(call.ProcId) + " is unknown");
    } else {
      if (nameLength == 0) throw TProtocolError("RPC without a procedure name");
      call.ProcName = AReader.Ucs2(nameLength);
    }
    call.Options = AReader.U16();
    if (call.Options & ~0x0007) throw TProtocolError("unknown RPC option flags");
    // Parameters come without a count, so the next byte is peeked at: 0x80 or 0xFF ends the call
    // and stays unread for the separator step below. ReadParameter gets the position counted from
    // 1.
    while (!AReader.AtEnd() && AReader.PeekU8() != 0x80 && AReader.PeekU8() != 0xFF)
      call.Parameters.push_back(ReadParameter(AReader, static_cast<int>(call.Parameters.size()) + 1));
    calls.push_back(std::move(call));
    if (AReader.AtEnd()) break;
    AReader.U8();  // batch separator
    if (AReader.AtEnd()) throw TProtocolError("RPC batch separator without a call after it");
  }
  return calls;
}

std::string TmRequestName(uint16_t AType) {
  switch (AType) {
    case tmGetDtcAddress: return "get_dtc_address";
    case tmPropagateXact: return "propagate";
    case tmBeginXact: return "begin";
    case tmPromoteXact: return "promote";
    case tmCommitXact: return "commit";
    case tmRollbackXact: return "rollback";
    case tmSaveXact: return "save";
    default: return "";
  }
}

TTmCall ReadTmCall(TReader& AReader) {
  TTmCall call;
  call.Type = AReader.U16();
  switch (call.Type) {
    case tmBeginXact:
      call.IsolationLevel = AReader.U8();
      call.Name = Ucs2Name(AReader.BVarbyte());
      break;
    case tmCommitXact: case tmRollbackXact: {
      call.Name = Ucs2Name(AReader.BVarbyte());
      const uint8_t flags = AReader.U8();
      if (flags & ~0x01) throw TProtocolError("unknown transaction flags");
      // The level and the new name follow only when this bit is set. Bytes 07 00 00 01 02 00 are a
      // commit without a name that begins an unnamed transaction at level 2.
      call.BeginAfter = flags & 0x01;
      if (call.BeginAfter) {
        call.IsolationLevel = AReader.U8();
        call.BeginName = Ucs2Name(AReader.BVarbyte());
      }
      break;
    }
    case tmSaveXact:
      call.Name = Ucs2Name(AReader.BVarbyte());
      break;
    case tmGetDtcAddress: case tmPropagateXact:
      // The inner read takes the byte count, the outer one skips that many bytes.
      AReader.Bytes(AReader.U16());
      break;
    case tmPromoteXact:
      break;
    default:
      throw TProtocolError("transaction manager request " + std::to_string(call.Type) + " is unknown");
  }
  // Filled only by a begin, or by a commit or rollback with BeginAfter; other requests pass with
  // no level. 0 to 5 are accepted.
  if (call.IsolationLevel && *call.IsolationLevel > 5)
    throw TProtocolError("isolation level " + std::to_string(*call.IsolationLevel) + " is unknown");
  if (!AReader.AtEnd()) throw TProtocolError("bytes after the transaction manager request");
  return call;
}

}  // namespace nvq::tds
