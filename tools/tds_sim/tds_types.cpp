// Decoding parameters and encoding result values.
#include "tools/tds_sim/tds_types.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>

#include "platform/utf16.h"
#include "platform/utf8.h"

namespace nvq::tds {

// Turns the bytes of TDS parameters into JSON records, and JSON values into the bytes of result
// columns. ReadParameter reads the type information, checks the lengths and collects the data
// bytes, which DecodeValue then turns into JSON. In the other direction ParseColumnType makes a
// TColumnType from text; WriteTypeInfo and WriteValue must both be given that same type, since the
// first announces the layout the second writes. Both directions share the type ids, the day
// offsets, TimeBytes and the 0xFFFF marker. The collation below is given its length because it
// holds a zero byte, at which a plain C string would end.
const std::string kCollation("\x09\x04\xD0\x00\x34", 5);

namespace {

using nlohmann::json;
using uint128 = unsigned __int128;

// Type ids (MS-TDS 2.2.5.4).
enum : uint8_t {
  // The enum is unscoped and one byte wide, so the ids compare with bytes from the wire and serve
  // as case labels without casts.
  NULLTYPE = 0x1F, INT1 = 0x30, BIT = 0x32, INT2 = 0x34, INT4 = 0x38, DATETIM4 = 0x3A,
  FLT4 = 0x3B, MONEY = 0x3C, DATETIME = 0x3D, FLT8 = 0x3E, MONEY4 = 0x7A, INT8 = 0x7F,
  GUIDTYPE = 0x24, INTN = 0x26, DECIMAL = 0x37, NUMERIC = 0x3F, BITN = 0x68, DECIMALN = 0x6A,
  NUMERICN = 0x6C, FLTN = 0x6D, MONEYN = 0x6E, DATETIMN = 0x6F, DATEN = 0x28, TIMEN = 0x29,
  DATETIME2N = 0x2A, DATETIMEOFFSETN = 0x2B, CHARTYPE = 0x2F, VARCHARTYPE = 0x27,
  BINARYTYPE = 0x2D, VARBINARYTYPE = 0x25, BIGVARBIN = 0xA5, BIGVARCHR = 0xA7,
  BIGBINARY = 0xAD, BIGCHAR = 0xAF, NVARCHAR = 0xE7, NCHAR = 0xEF, TEXT = 0x23, IMAGE = 0x22,
  NTEXT = 0x63, XML = 0xF1,
};

// As a maximum length this value means (max). ReadParameter then expects a chunked value, and
// WriteValue sends one.
constexpr uint16_t kMaxMarker = 0xFFFF;
// All 64 bits set. It stands where the total length would, and neither chunks nor an end mark
// follow it.
constexpr uint64_t kPlpNull = ~uint64_t{0};
// One below the NULL mark: the chunks do follow, but their sum cannot be checked against a total.
constexpr uint64_t kPlpUnknownLength = ~uint64_t{0} - 1;

struct TTypeName {
  uint8_t id;
  const char* name;
  int fixedLength;  // > 0 for the fixed-length types
};

// FindType searches this table, and ReadParameter refuses an id that is not in it. A length of 0
// covers both NULLTYPE, which has no data, and the types that send their own lengths, so
// ReadParameter has to test NULLTYPE by id.
const TTypeName kTypes[] = {
    {NULLTYPE, "NULLTYPE", 0}, {INT1, "INT1", 1}, {BIT, "BIT", 1}, {INT2, "INT2", 2},
    {INT4, "INT4", 4}, {DATETIM4, "DATETIM4", 4}, {FLT4, "FLT4", 4}, {MONEY, "MONEY", 8},
    {DATETIME, "DATETIME", 8}, {FLT8, "FLT8", 8}, {MONEY4, "MONEY4", 4}, {INT8, "INT8", 8},
    {GUIDTYPE, "GUID", 0}, {INTN, "INTN", 0}, {DECIMAL, "DECIMAL", 0}, {NUMERIC, "NUMERIC", 0},
    {BITN, "BITN", 0}, {DECIMALN, "DECIMALN", 0}, {NUMERICN, "NUMERICN", 0}, {FLTN, "FLTN", 0},
    {MONEYN, "MONEYN", 0}, {DATETIMN, "DATETIMN", 0}, {DATEN, "DATEN", 0}, {TIMEN, "TIMEN", 0},
    {DATETIME2N, "DATETIME2N", 0}, {DATETIMEOFFSETN, "DATETIMEOFFSETN", 0},
    {CHARTYPE, "CHAR", 0}, {VARCHARTYPE, "VARCHAR", 0}, {BINARYTYPE, "BINARY", 0},
    {VARBINARYTYPE, "VARBINARY", 0}, {BIGVARBIN, "BIGVARBIN", 0}, {BIGVARCHR, "BIGVARCHR", 0},
    {BIGBINARY, "BIGBINARY", 0}, {BIGCHAR, "BIGCHAR", 0}, {NVARCHAR, "NVARCHAR", 0},
    {NCHAR, "NCHAR", 0}, {TEXT, "TEXT", 0}, {IMAGE, "IMAGE", 0}, {NTEXT, "NTEXT", 0},
    {XML, "XML", 0},
};

// Returns nullptr for an unknown id; otherwise the pointer leads into the static table and stays
// valid.
const TTypeName* FindType(uint8_t AId) {
  for (const TTypeName& type : kTypes)
    if (type.id == AId) return &type;
  return nullptr;
}

// Besides choosing the decoding, this decides whether ReadParameter takes five collation bytes in
// the 8000-byte family, so a wrong entry would shift all later reads. XML is not included because
// it carries no collation here.
bool IsCharacterType(uint8_t AId) {
  return AId == BIGVARCHR || AId == BIGCHAR || AId == NVARCHAR || AId == NCHAR || AId == TEXT ||
         AId == NTEXT || AId == CHARTYPE || AId == VARCHARTYPE;
}
// These ids are a subset of the character types, so DecodeValue has to test for them before
// IsCharacterType, or UTF-16 data would be read byte by byte.
bool IsUnicodeType(uint8_t AId) { return AId == NVARCHAR || AId == NCHAR || AId == NTEXT; }
bool IsBinaryType(uint8_t AId) {
  return AId == BIGVARBIN || AId == BIGBINARY || AId == IMAGE || AId == BINARYTYPE ||
         AId == VARBINARYTYPE;
}

// Days since 0001-01-01 and since 1900-01-01 of the proleptic Gregorian calendar.
using std::chrono::sys_days;
// Both constants are negative day counts from 1970-01-01: -719162 for this one and -25567 for the
// next. Decoding adds them to a wire count and encoding subtracts them.
const int64_t kDay1 = sys_days{std::chrono::year{1} / 1 / 1}.time_since_epoch().count();
const int64_t kDay1900 = sys_days{std::chrono::year{1900} / 1 / 1}.time_since_epoch().count();

// Pads on the left with zeros and never shortens: 7 at width 2 gives "07", while 123 at width 2
// stays "123".
std::string Pad(int64_t AValue, int AWidth) {
  std::string text = std::to_string(AValue);
  return std::string(AWidth > static_cast<int>(text.size()) ? AWidth - text.size() : 0, '0') + text;
}

// "YYYY-MM-DD" of a day counted from 1970-01-01.
std::string DateText(int64_t AUnixDays) {
  const std::chrono::year_month_day ymd{sys_days{std::chrono::days{AUnixDays}}};
  return Pad(static_cast<int>(ymd.year()), 4) + "-" + Pad(static_cast<unsigned>(ymd.month()), 2) +
         "-" + Pad(static_cast<unsigned>(ymd.day()), 2);
}

// "HH:MM:SS[.f...]" of AUnits units of 10^-AScale seconds since midnight.
std::string TimeText(uint64_t AUnits, int AScale) {
  // At scale 2, 123456 units split into 1234 seconds and 56 hundredths, which gives "00:20:34.56".
  // Scale 0 leaves perSecond at 1 and writes no point.
  uint64_t perSecond = 1;
  for (int i = 0; i < AScale; ++i) perSecond *= 10;
  const uint64_t seconds = AUnits / perSecond;
  std::string text = Pad(seconds / 3600, 2) + ":" + Pad(seconds / 60 % 60, 2) + ":" +
                     Pad(seconds % 60, 2);
  if (AScale > 0) text += "." + Pad(AUnits % perSecond, AScale);
  return text;
}

// The widths hold a full day of units: 8,640,000 at scale 2 fits three bytes, 864,000,000 at scale
// 4 fits four, and 864,000,000,000 at scale 7 fits five.
int TimeBytes(int AScale) { return AScale <= 2 ? 3 : AScale <= 4 ? 4 : 5; }

// Works from the last byte down to the first, so 2C 01 gives 300. Empty input gives 0, and more
// than eight bytes would push the high ones out.
uint64_t LittleEndian(std::string_view ABytes) {
  uint64_t value = 0;
  for (size_t i = ABytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(ABytes[i]);
  return value;
}

// Needs one to eight bytes and extends the sign from the top bit: FE FF is 0xFFFE with bit 15 set,
// so the upper 48 bits are filled and the result is -2.
int64_t SignedLittleEndian(std::string_view ABytes) {
  const uint64_t raw = LittleEndian(ABytes);
  const int bits = static_cast<int>(ABytes.size()) * 8;
  // Eight bytes already fill the result, and a shift by 64 would be undefined, so that width
  // leaves here.
  if (bits == 64 || !(raw >> (bits - 1) & 1)) return static_cast<int64_t>(raw);
  return static_cast<int64_t>(raw | ~uint64_t{0} << bits);
}

// std::to_string takes no 128-bit integer, so the digits are split off from the low end. Zero is
// handled first because the loop would leave an empty text.
std::string Uint128Text(uint128 AValue) {
  if (AValue == 0) return "0";
  std::string digits;
  while (AValue > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(AValue % 10)));
    AValue /= 10;
  }
  return digits;
}

// Exact decimal text of AUnscaled / 10^AScale.
std::string DecimalText(bool ANegative, uint128 AUnscaled, int AScale) {
  std::string digits = Uint128Text(AUnscaled);
  if (AScale > 0) {
    // Zeros are added until one digit stands before the point: 5 at scale 2 becomes "005" and then
    // "0.05".
    if (static_cast<int>(digits.size()) <= AScale)
      digits.insert(0, AScale + 1 - digits.size(), '0');
    digits.insert(digits.size() - AScale, ".");
  }
  // A negative zero loses its sign, so it reads the same as a positive one.
  return (ANegative && AUnscaled != 0 ? "-" : "") + digits;
}

// AUnits counts ten-thousandths, so -125000 gives "-12.5000".
std::string MoneyText(int64_t AUnits) {
  const bool negative = AUnits < 0;
  // Adding 1 before the negation and again after it keeps the smallest int64_t in range, as its
  // plain negation would overflow.
  const uint128 magnitude = negative ? static_cast<uint128>(-(AUnits + 1)) + 1
                                     : static_cast<uint128>(AUnits);
  return DecimalText(negative, magnitude, 4);
}

// Single-byte character data of the Latin-1 collation as UTF-8.
std::string Latin1ToUtf8(std::string_view ABytes) {
  // Latin-1 bytes equal their code points, so each is appended as one. The unsigned cast keeps
  // 0xE9 at 233 where a signed char would turn negative.
  std::string text;
  for (const char c : ABytes) AppendUtf8(text, static_cast<unsigned char>(c));
  return text;
}

std::string GuidText(std::string_view ABytes) {
  // The first three groups are stored little-endian.
  std::string ordered;
  // Needs 16 bytes, which the length checks in ReadParameter ensure. Bytes 33 22 11 00 55 44 77 66
  // give the groups 00112233-4455-6677; the last eight bytes keep their order.
  for (int i : {3, 2, 1, 0, 5, 4, 7, 6}) ordered += ABytes[i];
  ordered.append(ABytes.substr(8));
  const std::string hex = Hex(ordered);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// The value of a parameter whose data bytes are ABytes.
json DecodeValue(uint8_t AType, uint8_t AScale, std::string_view ABytes, json& ARecord) {
  // ReadParameter calls this only for values that are not NULL and whose length it has checked.
  // Empty data can arrive only for character, binary and XML types, which is why the numeric cases
  // may read ABytes[0] at once. For the nullable types n tells the widths apart.
  const size_t n = ABytes.size();
  switch (AType) {
    case INT1:
      return static_cast<int64_t>(static_cast<unsigned char>(ABytes[0]));
    case INT2: case INT4: case INT8:
      return SignedLittleEndian(ABytes);
    case INTN:
      // A one-byte integer is unsigned: 0xFF is 255 here, where SignedLittleEndian would make it
      // -1.
      if (n == 1) return static_cast<int64_t>(static_cast<unsigned char>(ABytes[0]));
      return SignedLittleEndian(ABytes);
    case BIT: case BITN:
      return ABytes[0] != 0 ? 1 : 0;
    case FLT4: case FLT8: case FLTN: {
      if (n == 4) {
        float value;
        // Copies the bit pattern unchanged, which relies on a host with the little-endian order of
        // the wire.
        std::memcpy(&value, ABytes.data(), 4);
        return static_cast<double>(value);
      }
      double value;
      std::memcpy(&value, ABytes.data(), 8);
      return value;
    }
    case MONEY4:
      return MoneyText(SignedLittleEndian(ABytes));
    case MONEY: case MONEYN:
      if (n == 4) return MoneyText(SignedLittleEndian(ABytes));
      // Eight-byte money sends its high half first, each half little-endian, so it cannot be read
      // as one 64-bit number. Bytes 00 00 00 00 10 27 00 00 are 10000 units, or "1.0000".
      return MoneyText(static_cast<int64_t>(LittleEndian(ABytes.substr(0, 4)) << 32 |
                                            LittleEndian(ABytes.substr(4, 4))));
    case DECIMAL: case NUMERIC: case DECIMALN: case NUMERICN: {
      uint128 magnitude = 0;
      // Byte 0 is the sign, with 0 for negative, so the loop stops before it. 01 7B 00 00 00 at
      // scale 2 gives 123 and then "1.23".
      for (size_t i = n; i-- > 1;) magnitude = magnitude << 8 | static_cast<unsigned char>(ABytes[i]);
      return DecimalText(ABytes[0] == 0, magnitude, AScale);
    }
    case DATETIME: case DATETIMN:
      // The four-byte form holds unsigned days since 1900 and minutes since midnight. Times 60,
      // the minutes become seconds at scale 0: 90 gives "01:30:00".
      if (n == 4) {
        const int64_t days = static_cast<int64_t>(LittleEndian(ABytes.substr(0, 2)));
        const int64_t minutes = static_cast<int64_t>(LittleEndian(ABytes.substr(2, 2)));
        return DateText(kDay1900 + days) + " " + TimeText(minutes * 60, 0);
      } else {
        const int64_t days = SignedLittleEndian(ABytes.substr(0, 4));
        const uint64_t ticks = LittleEndian(ABytes.substr(4, 4));  // 1/300 s
        // The raw count is recorded too, because the text below holds it only rounded to
        // milliseconds.
        ARecord["ticks"] = ticks;
        // Rounds ticks * 10 / 3 to the nearest millisecond: 1, 2 and 3 ticks give 3, 7 and 10.
        return DateText(kDay1900 + days) + " " + TimeText((ticks * 10 + 1) / 3, 3);
      }
    case DATETIM4: {
      const int64_t days = static_cast<int64_t>(LittleEndian(ABytes.substr(0, 2)));
      const int64_t minutes = static_cast<int64_t>(LittleEndian(ABytes.substr(2, 2)));
      return DateText(kDay1900 + days) + " " + TimeText(minutes * 60, 0);
    }
    case DATEN:
      return DateText(kDay1 + static_cast<int64_t>(LittleEndian(ABytes)));
    case TIMEN:
      return TimeText(LittleEndian(ABytes), AScale);
    case DATETIME2N: case DATETIMEOFFSETN: {
      // The time comes first, in a width set by the scale, then three bytes of date and, for the
      // offset type, two bytes of signed minutes.
      const size_t timeBytes = TimeBytes(AScale);
      std::string text =
          DateText(kDay1 + static_cast<int64_t>(LittleEndian(ABytes.substr(timeBytes, 3)))) +
          " " + TimeText(LittleEndian(ABytes.substr(0, timeBytes)), AScale);
      if (AType == DATETIMEOFFSETN) {
        const int64_t offset = SignedLittleEndian(ABytes.substr(timeBytes + 3, 2));
        // The sign is written apart from the hours, since -30 minutes has 0 hours and would lose
        // it. -330 gives " -05:30".
        text += (offset < 0 ? " -" : " +") + Pad(std::abs(offset) / 60, 2) + ":" +
                Pad(std::abs(offset) % 60, 2);
      }
      return text;
    }
    case GUIDTYPE:
      return GuidText(ABytes);
    default:
      break;
  }
  if (IsUnicodeType(AType) || AType == XML) {
    // This counts UTF-16 code units, so a character outside the basic plane counts as two.
    ARecord["chars"] = n / 2;
    return Utf16LeToUtf8(ABytes);
  }
  if (IsCharacterType(AType)) {
    ARecord["chars"] = n;
    return Latin1ToUtf8(ABytes);
  }
  // Only the binary types get this far; every other type with data has returned above.
  return Hex(ABytes);
}

// A partially length-prefixed (PLP) value: the chunks joined; nullopt for NULL.
std::optional<std::string> ReadPlp(TReader& AReader) {
  // Wire form: an eight-byte total, then chunks that each have a four-byte length, ended by a
  // chunk length of 0. An empty value has the end mark alone and returns an empty string, not
  // nullopt.
  const uint64_t total = AReader.U64();
  if (total == kPlpNull) return std::nullopt;
  std::string data;
  for (;;) {
    const uint32_t chunk = AReader.U32();
    if (chunk == 0) break;
    data.append(AReader.Bytes(chunk));
    // Checked after each chunk, so an overlong value stops here without waiting for the end mark.
    // The check after the loop catches a sum that is too short.
    if (total != kPlpUnknownLength && data.size() > total)
      throw TProtocolError("PLP chunks longer than the announced total of " +
                           std::to_string(total) + " bytes");
  }
  if (total != kPlpUnknownLength && data.size() != total)
    throw TProtocolError("PLP chunks hold " + std::to_string(data.size()) + " bytes, " +
                         std::to_string(total) + " announced");
  return data;
}

bool ValidDecimalLength(size_t ALength, uint8_t APrecision) {
  // One sign byte plus 4, 8, 12 or 16 bytes of magnitude, enough for 9, 19, 28 and 38 digits.
  // Precision 18 therefore needs 9 bytes. ParseColumnType uses the same steps, and the two must
  // agree.
  const size_t needed = APrecision <= 9 ? 5 : APrecision <= 19 ? 9 : APrecision <= 28 ? 13 : 17;
  return ALength == needed;
}

}  // namespace

// Fields are taken strictly in wire order, and each type's branch consumes exactly its type
// information and data, which leaves the reader at the next parameter. After a throw the reader
// stands somewhere inside this one.
nlohmann::json ReadParameter(TReader& AReader, int AOrdinal) {
  json record;
  record["name"] = AReader.BVarchar();
  const uint8_t status = AReader.U8();
  // Bits 0x01, 0x02 and 0x08 pass; 0x08 leaves no trace in the record.
  if (status & ~0x0B) throw TProtocolError("parameter " + std::to_string(AOrdinal) +
                                           ": unknown status flags " + std::to_string(status));
  record["output"] = (status & 0x01) != 0;
  if (status & 0x02) record["default"] = true;
  const uint8_t typeId = AReader.U8();
  const TTypeName* type = FindType(typeId);
  // Builds the error and leaves the throw to the caller. It reads the name out of the record, so
  // the name must be set before the first use.
  const auto fail = [&](const std::string& AWhat) {
    return TProtocolError("parameter " + std::to_string(AOrdinal) + " (\"" +
                          record["name"].get<std::string>() + "\"): " + AWhat);
  };
  if (!type) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", typeId);
    throw fail(std::string("data type ") + text + " is unknown");
  }
  record["type"] = type->name;
  record["type_id"] = typeId;
  uint8_t scale = 0;
  // An empty string is a real value of length 0 and must stay distinct from nullopt.
  std::optional<std::string> bytes;  // the value; nullopt for NULL
  bool plp = false;

  // These types send no length at all, so a value always follows and cannot be NULL. NULLTYPE is
  // the exception: no data follows and bytes stays nullopt.
  if (type->fixedLength > 0 || typeId == NULLTYPE) {
    record["max_length"] = type->fixedLength;
    if (typeId != NULLTYPE) bytes = std::string(AReader.Bytes(type->fixedLength));
  } else if (typeId == DATEN) {
    record["max_length"] = 3;
    const uint8_t length = AReader.U8();
    // Length 0 is NULL for dates and times.
    if (length != 0 && length != 3) throw fail("a date value of " + std::to_string(length) + " bytes");
    if (length) bytes = std::string(AReader.Bytes(length));
  } else if (typeId == TIMEN || typeId == DATETIME2N || typeId == DATETIMEOFFSETN) {
    scale = AReader.U8();
    if (scale > 7) throw fail("scale " + std::to_string(scale) + " above 7");
    record["scale"] = scale;
    // Scale 7 gives 5 bytes for a time, 8 with the date and 10 with the offset as well.
    const size_t expected = TimeBytes(scale) + (typeId == TIMEN ? 0 : 3) +
                            (typeId == DATETIMEOFFSETN ? 2 : 0);
    record["max_length"] = expected;
    const uint8_t length = AReader.U8();
    if (length != 0 && length != expected)
      throw fail("a value of " + std::to_string(length) + " bytes, " + std::to_string(expected) +
                 " expected at scale " + std::to_string(scale));
    if (length) bytes = std::string(AReader.Bytes(length));
  } else if (typeId == BIGVARBIN || typeId == BIGVARCHR || typeId == BIGBINARY ||
             typeId == BIGCHAR || typeId == NVARCHAR || typeId == NCHAR) {
    const uint16_t maxLength = AReader.U16();
    // The marker is tested before the 8000 limit, which would otherwise refuse it.
    const bool isMax = maxLength == kMaxMarker;
    if (isMax && (typeId == BIGBINARY || typeId == BIGCHAR || typeId == NCHAR))
      throw fail("a fixed-length type cannot be (max)");
    if (!isMax && maxLength > 8000) throw fail("maximum length " + std::to_string(maxLength) + " above 8000");
    if (!isMax && IsUnicodeType(typeId) && maxLength % 2)
      throw fail("odd maximum length for a Unicode type");
    record["max_length"] = isMax ? json("max") : json(maxLength);
    // The collation sits between the maximum length and the data, so it has to be consumed here
    // even though decoding does not use it.
    if (IsCharacterType(typeId)) record["collation"] = Hex(AReader.Bytes(5));
    if (isMax) {
      plp = true;
      bytes = ReadPlp(AReader);
    } else {
      const uint16_t length = AReader.U16();
      // Here 0xFFFF is NULL and 0 is an empty value, unlike the types with a one-byte length,
      // where 0 is NULL.
      if (length != 0xFFFF) {
        if (length > maxLength)
          throw fail("data length " + std::to_string(length) + " above the maximum " +
                     std::to_string(maxLength));
        bytes = std::string(AReader.Bytes(length));
      }
    }
  } else if (typeId == TEXT || typeId == NTEXT || typeId == IMAGE) {
    const uint32_t maxLength = AReader.U32();
    record["max_length"] = maxLength;
    if (typeId != IMAGE) record["collation"] = Hex(AReader.Bytes(5));
    const uint32_t length = AReader.U32();
    if (length != 0xFFFFFFFF) {
      if (length > maxLength)
        throw fail("data length " + std::to_string(length) + " above the maximum " +
                   std::to_string(maxLength));
      bytes = std::string(AReader.Bytes(length));
    }
  } else if (typeId == XML) {
    if (AReader.U8() != 0) throw fail("XML schema collections are not supported");
    record["max_length"] = "max";
    plp = true;
    bytes = ReadPlp(AReader);
  } else {
    // One-byte maximum length: INTN, BITN, FLTN, MONEYN, DATETIMN, DECIMALN and the old forms.
    const uint8_t maxLength = AReader.U8();
    record["max_length"] = maxLength;
    uint8_t precision = 0;
    // Only decimals send precision and scale. Since precision is then at least 1, precision > 0
    // marks a decimal in the checks below.
    if (typeId == DECIMAL || typeId == NUMERIC || typeId == DECIMALN || typeId == NUMERICN) {
      precision = AReader.U8();
      scale = AReader.U8();
      if (precision < 1 || precision > 38 || scale > precision)
        throw fail("precision " + std::to_string(precision) + ", scale " + std::to_string(scale));
      record["precision"] = precision;
      record["scale"] = scale;
    }
    const bool lengthOk =
        (typeId == INTN && (maxLength == 1 || maxLength == 2 || maxLength == 4 || maxLength == 8)) ||
        (typeId == BITN && maxLength == 1) || (typeId == FLTN && (maxLength == 4 || maxLength == 8)) ||
        ((typeId == MONEYN || typeId == DATETIMN) && (maxLength == 4 || maxLength == 8)) ||
        (typeId == GUIDTYPE && maxLength == 16) || precision > 0 ||
        typeId == CHARTYPE || typeId == VARCHARTYPE || typeId == BINARYTYPE || typeId == VARBINARYTYPE;
    if (!lengthOk) throw fail("maximum length " + std::to_string(maxLength) + " not allowed for " + type->name);
    const uint8_t length = AReader.U8();
    if (length != 0) {
      // Decimals need the exact width of their precision, the old character and binary types may
      // be shorter than the maximum, and the rest must fill it: INTN with maximum 4 and 2 data
      // bytes is refused.
      const bool valueOk = precision > 0 ? ValidDecimalLength(length, precision) && length <= maxLength
                                         : (typeId == CHARTYPE || typeId == VARCHARTYPE ||
                                            typeId == BINARYTYPE || typeId == VARBINARYTYPE)
                                               ? length <= maxLength
                                               : length == maxLength;
      if (!valueOk) throw fail("data length " + std::to_string(length) + " for maximum " +
                               std::to_string(maxLength));
      bytes = std::string(AReader.Bytes(length));
    }
  }
  if (plp) record["plp"] = true;
  record["null"] = !bytes.has_value();
  if (!bytes) {
    record["value"] = nullptr;
    return record;
  }
  record["length"] = bytes->size();
  // (max) and NTEXT values have had no check for an even length before this, and UTF-16 decoding
  // needs whole pairs.
  if (IsUnicodeType(typeId) && bytes->size() % 2) throw fail("odd byte count for a Unicode value");
  record["value"] = DecodeValue(typeId, scale, *bytes, record);
  if (IsBinaryType(typeId)) record.erase("chars");
  return record;
}

TColumnType ParseColumnType(const std::string& AText) {
  static const std::regex form(R"(^\s*([a-z0-9]+)\s*(?:\(\s*(max|\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)",
                               std::regex::icase);
  std::smatch match;
  if (!std::regex_match(AText, match, form)) throw std::invalid_argument("column type '" + AText + "'");
  std::string name = match[1];
  // The pattern ignores case, so the name is lowered before the comparisons; the original spelling
  // stays in Name.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string size = match[2];
  // -1 stands for a size that is absent or "max"; the branches for the types put in their
  // defaults.
  const int first = size.empty() || size == "max" ? -1 : std::stoi(size);
  const int second = match[3].matched ? std::stoi(match[3]) : -1;
  TColumnType type;
  type.Name = AText;
  if (name == "int" || name == "bigint" || name == "smallint" || name == "tinyint") {
    type.TypeId = INTN;
    type.MaxLength = name == "int" ? 4 : name == "bigint" ? 8 : name == "smallint" ? 2 : 1;
  } else if (name == "bit") {
    type = {BITN, 1, 0, 0, AText};
  } else if (name == "float") {
    type = {FLTN, 8, 0, 0, AText};
  } else if (name == "money") {
    type = {MONEYN, 8, 0, 0, AText};
  } else if (name == "decimal" || name == "numeric") {
    // A bare "decimal" becomes precision 18 and scale 0, with a MaxLength of 9 bytes.
    const int precision = first > 0 ? first : 18;
    const int scale = second >= 0 ? second : 0;
    if (precision > 38 || scale > precision) throw std::invalid_argument("column type '" + AText + "'");
    type.TypeId = DECIMALN;
    type.Precision = static_cast<uint8_t>(precision);
    type.Scale = static_cast<uint8_t>(scale);
    type.MaxLength = precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
  } else if (name == "nvarchar" || name == "varchar") {
    const bool wide = name == "nvarchar";
    type.TypeId = wide ? NVARCHAR : BIGVARCHR;
    if (size == "max") {
      type.MaxLength = kMaxMarker;
    } else {
      const int characters = first > 0 ? first : 1;
      // The limit is in characters but MaxLength is in bytes: nvarchar(50) gives 100, and
      // nvarchar(4000) reaches the same 8000 bytes as varchar(8000).
      if (characters > (wide ? 4000 : 8000)) throw std::invalid_argument("column type '" + AText + "'");
      type.MaxLength = static_cast<uint32_t>(characters * (wide ? 2 : 1));
    }
  } else if (name == "datetime") {
    type = {DATETIMN, 8, 0, 0, AText};
  } else if (name == "datetime2") {
    const int scale = first >= 0 ? first : 7;
    if (scale > 7) throw std::invalid_argument("column type '" + AText + "'");
    // MaxLength stays 0 because the scale alone sets the width, which WriteValue works out through
    // TimeBytes.
    type = {DATETIME2N, 0, 0, static_cast<uint8_t>(scale), AText};
  } else if (name == "date") {
    type = {DATEN, 3, 0, 0, AText};
  } else {
    throw std::invalid_argument("column type '" + AText + "'");
  }
  return type;
}

void WriteTypeInfo(TWriter& AWriter, const TColumnType& AType) {
  AWriter.U8(AType.TypeId);
  // What follows the id depends on the type: DATETIME2N sends its scale in place of a length,
  // DATEN sends nothing, and the default covers types with a one-byte maximum.
  switch (AType.TypeId) {
    case NVARCHAR: case BIGVARCHR:
      AWriter.U16(static_cast<uint16_t>(AType.MaxLength));
      AWriter.Bytes(kCollation);
      break;
    case DECIMALN:
      AWriter.U8(static_cast<uint8_t>(AType.MaxLength));
      AWriter.U8(AType.Precision);
      AWriter.U8(AType.Scale);
      break;
    case DATETIME2N:
      AWriter.U8(AType.Scale);
      break;
    case DATEN:
      break;
    default:
      AWriter.U8(static_cast<uint8_t>(AType.MaxLength));
  }
}

namespace {

struct TStamp {
  int64_t UnixDays = 0;
  uint64_t Ticks = 0;  // 100 ns units since midnight
};

TStamp ParseStamp(const std::string& AText) {
  static const std::regex form(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)?$)");
  std::smatch match;
  if (!std::regex_match(AText, match, form)) throw std::invalid_argument("date '" + AText + "'");
  const std::chrono::year_month_day ymd{std::chrono::year{std::stoi(match[1])},
                                        std::chrono::month{static_cast<unsigned>(std::stoi(match[2]))},
                                        std::chrono::day{static_cast<unsigned>(std::stoi(match[3]))}};
  // The pattern checks digits only; this refuses days that do not exist, such as 2023-02-30.
  if (!ymd.ok()) throw std::invalid_argument("date '" + AText + "'");
  // Groups that did not match count as 0, so a date alone means midnight.
  const auto number = [&](int AGroup) { return match[AGroup].matched ? std::stoll(match[AGroup]) : 0LL; };
  if (number(4) > 23 || number(5) > 59 || number(6) > 59) throw std::invalid_argument("date '" + AText + "'");
  std::string fraction = match[7];
  // Filling up to seven digits makes the fraction a count of 100 ns units: ".5" becomes 5000000.
  fraction.resize(7, '0');
  TStamp stamp;
  stamp.UnixDays = sys_days{ymd}.time_since_epoch().count();
  stamp.Ticks = static_cast<uint64_t>((number(4) * 3600 + number(5) * 60 + number(6))) * 10'000'000 +
                std::stoull(fraction);
  return stamp;
}

// "-12.5" as sign and unscaled magnitude at AScale.
std::pair<bool, uint128> ParseDecimal(const std::string& AText, int AScale) {
  static const std::regex form(R"(^\s*(-?)(\d*)(?:\.(\d*))?\s*$)");
  std::smatch match;
  // Either side of the point may be empty, as in ".5" or "5.", but not both.
  if (!std::regex_match(AText, match, form) || (match[2].length() == 0 && match[3].length() == 0))
    throw std::invalid_argument("number '" + AText + "'");
  std::string fraction = match[3];
  if (static_cast<int>(fraction.size()) > AScale) {
    // Extra digits may be dropped only if they are zeros: at scale 2, "1.500" gives 150 and
    // "1.505" throws.
    if (fraction.find_first_not_of('0', AScale) != std::string::npos)
      throw std::invalid_argument("number '" + AText + "' has more digits than scale " + std::to_string(AScale));
    fraction.resize(AScale);
  }
  fraction.resize(AScale, '0');
  uint128 value = 0;
  for (const char c : std::string(match[2]) + fraction) value = value * 10 + static_cast<unsigned>(c - '0');
  return {match[1].length() > 0, value};
}

// Strings are taken as they are because dump would put quotes around them; a number gives its JSON
// text.
std::string Text(const nlohmann::json& AValue) {
  if (AValue.is_string()) return AValue.get<std::string>();
  return AValue.dump();
}

// Writes the low ACount bytes, at most eight. A negative number cast to unsigned keeps its two's
// complement form: -2 in two bytes is FE FF.
void LittleEndianBytes(TWriter& AWriter, uint64_t AValue, int ACount) {
  for (int i = 0; i < ACount; ++i) AWriter.U8(static_cast<uint8_t>(AValue >> (8 * i)));
}

}  // namespace

void WriteValue(TWriter& AWriter, const TColumnType& AType, const nlohmann::json& AValue) {
  // Each case converts its value before it writes the first byte, so a conversion that throws adds
  // nothing to the writer.
  const bool null = AValue.is_null();
  switch (AType.TypeId) {
    case INTN: case BITN: {
      if (null) return AWriter.U8(0);
      const int64_t value = AValue.is_string() ? std::stoll(AValue.get<std::string>()) : AValue.get<int64_t>();
      AWriter.U8(static_cast<uint8_t>(AType.MaxLength));
      return LittleEndianBytes(AWriter, static_cast<uint64_t>(value), static_cast<int>(AType.MaxLength));
    }
    case FLTN: {
      if (null) return AWriter.U8(0);
      const double value = AValue.is_string() ? std::stod(AValue.get<std::string>()) : AValue.get<double>();
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      AWriter.U8(8);
      return LittleEndianBytes(AWriter, bits, 8);
    }
    case MONEYN: {
      if (null) return AWriter.U8(0);
      const auto [negative, magnitude] = ParseDecimal(Text(AValue), 4);
      const int64_t units = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
      AWriter.U8(8);
      // High half first, matching DecodeValue: 12.5 is 125000 units, sent as 0 and then 125000.
      AWriter.U32(static_cast<uint32_t>(static_cast<uint64_t>(units) >> 32));
      return AWriter.U32(static_cast<uint32_t>(units));
    }
    case DECIMALN: {
      if (null) return AWriter.U8(0);
      const auto [negative, magnitude] = ParseDecimal(Text(AValue), AType.Scale);
      AWriter.U8(static_cast<uint8_t>(AType.MaxLength));
      AWriter.U8(negative ? 0 : 1);
      // MaxLength includes the sign byte just written, so one byte fewer remains for the
      // magnitude.
      for (uint32_t i = 0; i + 1 < AType.MaxLength; ++i)
        AWriter.U8(static_cast<uint8_t>(magnitude >> (8 * i)));
      return;
    }
    case NVARCHAR: case BIGVARCHR: {
      std::string bytes;
      if (!null) bytes = AType.TypeId == NVARCHAR ? ToUcs2(Text(AValue)) : Text(AValue);
      if (AType.MaxLength == kMaxMarker) {
        if (null) return AWriter.U64(kPlpNull);
        AWriter.U64(bytes.size());
        // An empty value must not write a chunk, because its length of 0 would already be the end
        // mark and the one below would be left over.
        if (!bytes.empty()) {
          AWriter.U32(static_cast<uint32_t>(bytes.size()));
          AWriter.Bytes(bytes);
        }
        return AWriter.U32(0);
      }
      // 0xFFFF keeps NULL apart from an empty text, which is sent with length 0.
      if (null) return AWriter.U16(0xFFFF);
      if (bytes.size() > AType.MaxLength)
        throw std::invalid_argument("value longer than " + AType.Name);
      AWriter.U16(static_cast<uint16_t>(bytes.size()));
      return AWriter.Bytes(bytes);
    }
    case DATETIMN: {
      if (null) return AWriter.U8(0);
      // One second is 10,000,000 units and comes out as 300 ticks; 5 ms is 1.5 ticks and rounds up
      // to 2.
      const TStamp stamp = ParseStamp(Text(AValue));
      // 1/300 s, rounded the way the datetime type rounds.
      const uint64_t ticks = (stamp.Ticks * 3 + 50'000) / 100'000;
      AWriter.U8(8);
      // Days before 1900 are negative and go out as a signed 32-bit number: 1899-12-31 is -1.
      AWriter.U32(static_cast<uint32_t>(static_cast<int32_t>(stamp.UnixDays - kDay1900)));
      return AWriter.U32(static_cast<uint32_t>(ticks));
    }
    case DATETIME2N: case DATEN: {
      if (null) return AWriter.U8(0);
      const TStamp stamp = ParseStamp(Text(AValue));
      const uint64_t days = static_cast<uint64_t>(stamp.UnixDays - kDay1);
      if (AType.TypeId == DATEN) {
        AWriter.U8(3);
        return LittleEndianBytes(AWriter, days, 3);
      }
      uint64_t units = stamp.Ticks;
      // Drops digits without rounding: .1234567 at scale 3 is divided four times and leaves 123.
      for (int i = AType.Scale; i < 7; ++i) units /= 10;
      const int timeBytes = TimeBytes(AType.Scale);
      AWriter.U8(static_cast<uint8_t>(timeBytes + 3));
      LittleEndianBytes(AWriter, units, timeBytes);
      return LittleEndianBytes(AWriter, days, 3);
    }
    default:
      throw std::invalid_argument("cannot write a value of " + AType.Name);
  }
}

}  // namespace nvq::tds
