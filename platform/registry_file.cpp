// One value a line, in a shape close to a registry export so administrators recognise it,
// but with decimal numbers and readable texts instead of hex-encoded UTF-16.
#include "platform/registry_file.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/text.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

// Converts a key's values to and from the text of its values file. For reading, ParseValuesFile
// cuts the text into lines and gives each line its own TLineParser, whose single position only
// moves forward, so its methods must be called in the order the parts stand: name, '=', type, ':',
// data. The first bad line ends the whole read with an exception. For writing, FormatValuesFile
// builds the lines with QuoteText and HexList, and FormatStorableValuesFile parses that text again
// and compares it with SameValue before handing it out.
class TLineParser {
 public:
  TLineParser(std::string_view ALine, const std::string& AFileName, int ALineNumber)
      : FLine(ALine), FFileName(AFileName), FLineNumber(ALineNumber) {}

  // Being noreturn, it lets the parsing code go on after a failed check without a dummy result;
  // ParseValuesFile also uses it to give errors found outside the parser their line number.
  [[noreturn]] void Fail(const std::string& AWhy) const {
    throw ERegistryException("Kayıt dosyası bozuk: '" + FFileName + "' satır " +
                             std::to_string(FLineNumber) + ": " + AWhy);
  }
  void SkipBlanks() {
    while (FPos < FLine.size() && (FLine[FPos] == ' ' || FLine[FPos] == '\t')) ++FPos;
  }
  // Moves past blanks as a side effect, so the indentation of a line is already consumed when its
  // name is read.
  bool AtEnd() {
    SkipBlanks();
    return FPos == FLine.size();
  }
  // Blanks are skipped before the character but not after it, which is why blanks following an
  // opening quote stay part of the text.
  void Expect(char AChar) {
    SkipBlanks();
    if (FPos == FLine.size() || FLine[FPos] != AChar) Fail(std::string("'") + AChar + "' bekleniyordu");
    ++FPos;
  }
  // A type name: letters and '_', with a "(...)" suffix when one follows ("hex(b)").
  std::string Word() {
    SkipBlanks();
    const size_t start = FPos;
    // The cast is needed because std::isalpha is undefined for negative values, which bytes of
    // UTF-8 letters have where char is signed.
    while (FPos < FLine.size() && (std::isalpha(static_cast<unsigned char>(FLine[FPos])) || FLine[FPos] == '_'))
      ++FPos;
    // What stands between the parentheses is not checked here: "hex(zz)" is returned whole and
    // refused later through ParseHexTypeName.
    if (FPos < FLine.size() && FLine[FPos] == '(') {
      const size_t close = FLine.find(')', FPos);
      if (close == std::string_view::npos) Fail("kapanmayan parantez");
      FPos = close + 1;
    }
    return std::string(FLine.substr(start, FPos - start));
  }
  std::string Quoted() {
    Expect('"');
    std::string out;
    while (true) {
      // Tested before each read, so a line that ends inside the quotes fails instead of being read
      // past its end.
      if (FPos == FLine.size()) Fail("kapanmayan tırnak");
      const char c = FLine[FPos++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (FPos == FLine.size()) Fail("yarım kalan kaçış dizisi");
      const char e = FLine[FPos++];
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
          int value = 0;
          // The length test comes first, so both digits exist before they are looked at. "\x41"
          // gives 4 * 16 + 1 = 65, the letter A.
          if (FPos + 2 > FLine.size() || HexDigit(FLine[FPos]) < 0 || HexDigit(FLine[FPos + 1]) < 0)
            Fail("\\x iki onaltılık rakam bekliyor");
          value = HexDigit(FLine[FPos]) * 16 + HexDigit(FLine[FPos + 1]);
          FPos += 2;
          out += static_cast<char>(value);
          break;
        }
        default: Fail(std::string("bilinmeyen kaçış dizisi \\") + e);
      }
    }
  }
  // Takes all that is left, so no check for trailing characters follows it. A '#' after a number
  // or bytes is therefore data, and the number and byte parsers refuse it.
  std::string_view Rest() {
    SkipBlanks();
    std::string_view rest = FLine.substr(FPos);
    FPos = FLine.size();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    return rest;
  }
  // Gives -1 for a character that is no hex digit; callers must test for it before calculating.
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

 private:
  // The line and the file name are borrowed from the caller and must outlive the parser.
  std::string_view FLine;
  const std::string& FFileName;
  int FLineNumber;
  size_t FPos = 0;
};

uint32_t ParseDword(std::string_view AText, TLineParser& AParser) {
  long long value = 0;
  // A bare "0x" is too short for this branch and fails below as a decimal number.
  if (AText.size() > 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X')) {
    // Ten characters are "0x" and eight digits, the most 32 bits hold; leading zeros count too, so
    // "0x000000001" is refused.
    if (AText.size() > 10) AParser.Fail("dword sayısı 32 bite sığmıyor");
    for (char c : AText.substr(2)) {
      const int digit = TLineParser::HexDigit(c);
      if (digit < 0) AParser.Fail("geçersiz dword sayısı");
      value = value * 16 + digit;
    }
    return static_cast<uint32_t>(value);
  }
  // The range covers signed and unsigned spellings alike: -1 and 4294967295 both end up as the
  // same 32 bits.
  if (!ParseInt64(AText, value) || value < -2147483648LL || value > 4294967295LL)
    AParser.Fail("geçersiz ya da 32 bite sığmayan dword sayısı");
  return static_cast<uint32_t>(value);
}

std::vector<uint8_t> ParseBinary(std::string_view AText, TLineParser& AParser) {
  std::vector<uint8_t> bytes;
  // The first digit of an unfinished pair, or -1 between pairs. "0aff" and "0a, ff" both give 10
  // and 255, while "a b" fails at the blank; empty text gives no bytes.
  int high = -1;
  for (char c : AText) {
    if (c == ' ' || c == ',' || c == '\t') {
      if (high >= 0) AParser.Fail("onaltılık baytlar iki rakamdan oluşur");
      continue;
    }
    const int digit = TLineParser::HexDigit(c);
    if (digit < 0) AParser.Fail(std::string("geçersiz onaltılık rakam '") + c + "'");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) AParser.Fail("onaltılık baytlar iki rakamdan oluşur");
  return bytes;
}


std::string HexList(const std::vector<uint8_t>& ABytes) {
  std::string out;
  for (size_t i = 0; i < ABytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", ABytes[i]);
    out += (i ? " " : "") + std::string(hex);
  }
  return out;
}

// Line breaks must be escaped because ParseValuesFile splits the text at '\n' before it looks at
// quotes.
std::string QuoteText(const std::string& AText) {
  std::string out = "\"";
  for (const char c : AText) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, bytes of UTF-8 letters would count as below 0x20 where char is signed
        // and be escaped; so they stay readable. A byte of 1 becomes "\x01".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The same name, type and data; fields the type does not use are not compared.
bool SameValue(const TRegValue& a, const TRegValue& b) {
  // Names are compared with their case here, unlike the duplicate check in ParseValuesFile.
  if (a.Name != b.Name || a.Type != b.Type) return false;
  switch (a.Type) {
    case rdString:
    case rdExpandString: return a.Text == b.Text;
    case rdInteger: return a.Number == b.Number;
    case rdBinary: return a.Bytes == b.Bytes;
    case rdOther: return a.OtherType == b.OtherType && a.Bytes == b.Bytes;
  }
  return false;
}

}  // namespace

std::optional<uint32_t> ParseHexTypeName(std::string_view AType) {
  // Six characters are the shortest form, "hex(" with one digit and ")", so "hex()" is refused.
  if (AType.size() < 6 || AType.substr(0, 4) != "hex(" || AType.back() != ')') return std::nullopt;
  std::string_view digits = AType.substr(4, AType.size() - 5);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // Counted after leading zeros are dropped: at most eight digits remain, so the sum below cannot
  // overflow.
  if (digits.size() > 8) return std::nullopt;
  uint32_t number = 0;
  for (const char c : digits) {
    const int digit = TLineParser::HexDigit(c);
    if (digit < 0) return std::nullopt;
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  return number;
}

TRegValue RegValueFromData(std::string AName, uint32_t AType, const std::vector<uint8_t>& ABytes) {
  TRegValue value;
  value.Name = std::move(AName);
  switch (AType) {
    case kRegSz:
    case kRegExpandSz: {
      value.Type = AType == kRegSz ? rdString : rdExpandString;
      // Counted in bytes, two at a time, up to the first zero unit: 41 00 42 00 00 00 stops at 4
      // and reads "AB". An odd last byte is dropped.
      size_t length = 0;
      while (length + 1 < ABytes.size() && (ABytes[length] != 0 || ABytes[length + 1] != 0)) length += 2;
      value.Text = Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(ABytes.data()), length));
      break;
    }
    case kRegBinary:
      value.Type = rdBinary;
      value.Bytes = ABytes;
      break;
    case kRegDword:
      if (ABytes.size() != 4)
        throw std::invalid_argument("hex(4) (dword) değeri 4 bayt olmalı, " + std::to_string(ABytes.size()) + " bayt var");
      value.Type = rdInteger;
      // Runs from the highest byte down: 01 02 00 00 gives 2 * 256 + 1 = 513.
      for (int i = 3; i >= 0; --i) value.Number = (value.Number << 8) | ABytes[static_cast<size_t>(i)];
      break;
    default:
      value.Type = rdOther;
      value.OtherType = AType;
      value.Bytes = ABytes;
  }
  return value;
}

std::vector<TRegValue> ParseValuesFile(std::string_view AText, const std::string& AFileName) {
  std::vector<TRegValue> values;
  int lineNumber = 0;
  size_t start = 0;
  while (start < AText.size()) {
    size_t end = AText.find('\n', start);
    if (end == std::string_view::npos) end = AText.size();
    std::string_view line = AText.substr(start, end - start);
    // Steps over the '\n'; after a last line without one it lands beyond the text and ends the
    // loop.
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    TLineParser parser(line, AFileName, lineNumber);
    if (parser.AtEnd()) continue;
    // AtEnd has just found a character that is not blank, so the search succeeds and front() is
    // valid.
    const std::string_view trimmed = line.substr(line.find_first_not_of(" \t"));
    if (trimmed.front() == '#') continue;

    TRegValue value;
    value.Name = parser.Quoted();
    parser.Expect('=');
    const std::string type = parser.Word();
    parser.Expect(':');
    if (type == "sz" || type == "expand_sz") {
      value.Type = type == "sz" ? rdString : rdExpandString;
      value.Text = parser.Quoted();
      if (!parser.AtEnd()) parser.Fail("metnin ardında fazladan karakter");
    } else if (type == "dword") {
      value.Type = rdInteger;
      value.Number = ParseDword(parser.Rest(), parser);
    } else if (type == "binary") {
      value.Type = rdBinary;
      value.Bytes = ParseBinary(parser.Rest(), parser);
    } else if (type.rfind("hex(", 0) == 0 && type.back() == ')') {
      const std::optional<uint32_t> number = ParseHexTypeName(type);
      if (!number) parser.Fail("geçersiz değer türü '" + type + "'");
      // RegValueFromData knows no file or line, so its complaint about a dword of the wrong length
      // is rethrown through Fail.
      try {
        value = RegValueFromData(std::move(value.Name), *number, ParseBinary(parser.Rest(), parser));
      } catch (const std::invalid_argument& e) {
        parser.Fail(e.what());
      }
    } else {
      parser.Fail("bilinmeyen değer türü '" + type + "' (sz, expand_sz, dword, binary, hex(N))");
    }
    // Only ASCII case is folded, so names differing in the case of a letter such as 'Ç' count as
    // two values.
    for (const TRegValue& earlier : values)
      if (EqualsNoCase(earlier.Name, value.Name)) parser.Fail("'" + value.Name + "' değeri iki kez var");
    values.push_back(std::move(value));
  }
  return values;
}

std::string FormatValuesFile(const std::vector<TRegValue>& AValues, const std::string& AKeyPath) {
  std::string out = "# NVQ kayıt anahtarı: " + AKeyPath +
                    "\n# Bir satırda bir değer: \"ad\" = sz:\"metin\" | expand_sz:\"metin\" | "
                    "dword:sayı | binary:onaltılık baytlar | hex(tür):onaltılık baytlar\n";
  for (const TRegValue& value : AValues) {
    out += QuoteText(value.Name) + " = ";
    switch (value.Type) {
      case rdString: out += "sz:" + QuoteText(value.Text); break;
      case rdExpandString: out += "expand_sz:" + QuoteText(value.Text); break;
      // Written unsigned: a stored -1 appears as 4294967295, which ParseDword accepts.
      case rdInteger: out += "dword:" + std::to_string(value.Number); break;
      case rdBinary: out += "binary:" + HexList(value.Bytes); break;
      case rdOther: {
        char type[16];
        // The longest result, "hex(ffffffff):", takes 14 characters and a NUL, so it fits.
        std::snprintf(type, sizeof type, "hex(%x):", value.OtherType);
        out += type + HexList(value.Bytes);
        break;
      }
    }
    out += '\n';
  }
  return out;
}

std::string FormatStorableValuesFile(const std::vector<TRegValue>& AValues, const std::string& AKeyPath) {
  std::string text = FormatValuesFile(AValues, AKeyPath);
  const std::string where = "'" + AKeyPath + "' anahtarının değerleri kayıt deposuna yazılamaz: ";
  if (text.size() > kValuesFileLimit)
    throw ERegistryException(where + "değerler dosyası " + std::to_string(text.size()) + " bayt tutar, depo en çok " +
                             std::to_string(kValuesFileLimit) + " baytlık dosyayı okur");
  // The key path takes the place of the file name in messages. Two names that differ only in ASCII
  // case already fail here.
  const std::vector<TRegValue> again = ParseValuesFile(text, AKeyPath);
  // Comparing by position works because the parser keeps the order of the lines and skips the
  // heading comments. An rdOther value with type number 4, for instance, comes back as rdInteger
  // and is refused.
  for (size_t i = 0; i < AValues.size(); ++i)
    if (i >= again.size() || !SameValue(AValues[i], again[i]))
      throw ERegistryException(where + "'" + AValues[i].Name + "' değeri yazıldığı gibi geri okunamaz");
  return text;
}

}  // namespace nvq
