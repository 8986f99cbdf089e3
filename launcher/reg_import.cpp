// regedit writes REG_EXPAND_SZ and other types as hex(N) lists of their raw bytes;
// texts among them are UTF-16LE with a closing NUL.
#include "launcher/reg_import.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "launcher/task.h"
#include "platform/code_page.h"
#include "platform/text.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

[[noreturn]] void Fail(int ALine, const std::string& AWhy) {
  throw std::runtime_error("Kayıt dışa aktarım dosyası, satır " + std::to_string(ALine) + ": " + AWhy);
}

std::string DecodeFile(const std::string& ABytes) {
  if (ABytes.size() >= 2 && ABytes[0] == '\xFF' && ABytes[1] == '\xFE')
    return Utf16LeToUtf8(std::string_view(ABytes).substr(2));
  if (ABytes.rfind("\xEF\xBB\xBF", 0) == 0) return ABytes.substr(3);
  if (IsValidUtf8(ABytes)) return ABytes;
  if (auto converted = ConvertCharset(ABytes, "WINDOWS-1254", "UTF-8")) return *converted;
  throw std::runtime_error("Kayıt dışa aktarım dosyasının karakter kümesi tanınmadı");
}

struct TLogicalLine {
  int Number;
  std::string Text;
};

// Lines with the export's continuations ("\" at the end) joined.
std::vector<TLogicalLine> LogicalLines(const std::string& AText) {
  std::vector<TLogicalLine> lines;
  bool continued = false;
  int number = 0;
  size_t start = 0;
  while (start < AText.size()) {
    size_t end = AText.find('\n', start);
    if (end == std::string::npos) end = AText.size();
    std::string line = AText.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (continued)
      lines.back().Text += Trim(line);
    else
      lines.push_back({number, line});
    std::string& text = lines.back().Text;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    continued = !text.empty() && text.back() == '\\';
    if (continued) text.pop_back();
  }
  return lines;
}

// "text" with the \\ and \" escapes; APos moves past the closing quote.
std::string QuotedText(const std::string& ALine, size_t& APos, int ANumber) {
  std::string out;
  for (++APos; APos < ALine.size(); ++APos) {
    char c = ALine[APos];
    if (c == '"') {
      ++APos;
      return out;
    }
    if (c == '\\' && APos + 1 < ALine.size()) c = ALine[++APos];
    out += c;
  }
  Fail(ANumber, "kapanmayan tırnak");
}

std::string HexBytes(const std::string& AList, int ANumber) {
  std::string bytes;
  const std::string list = Trim(AList);
  if (list.empty()) return bytes;
  size_t start = 0;
  while (true) {
    const size_t end = list.find(',', start);
    const std::string token = Trim(list.substr(start, end == std::string::npos ? end : end - start));
    if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
        !std::isxdigit(static_cast<unsigned char>(token[1])))
      Fail(ANumber, "geçersiz onaltılık bayt '" + token + "'");
    bytes += static_cast<char>(std::stoi(token, nullptr, 16));
    if (end == std::string::npos) return bytes;
    start = end + 1;
  }
}

std::string TextFromUtf16(std::string ABytes) {
  std::string text = Utf16LeToUtf8(ABytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

TRegValue ParseData(std::string AName, const std::string& AData, int ANumber) {
  TRegValue value;
  value.Name = std::move(AName);
  if (!AData.empty() && AData[0] == '"') {
    size_t pos = 0;
    value.Type = rdString;
    value.Text = QuotedText(AData, pos, ANumber);
    if (!Trim(AData.substr(pos)).empty()) Fail(ANumber, "metnin ardında fazladan karakter");
    return value;
  }
  const size_t colon = AData.find(':');
  if (colon == std::string::npos) Fail(ANumber, "değer anlaşılamadı: " + AData);
  const std::string type = ToLowerAscii(Trim(AData.substr(0, colon)));
  const std::string data = AData.substr(colon + 1);
  if (type == "dword") {
    const std::string digits = Trim(data);
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Fail(ANumber, "geçersiz dword değeri '" + digits + "'");
    value.Type = rdInteger;
    value.Number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return value;
  }
  const std::string bytes = HexBytes(data, ANumber);
  if (type == "hex" || type == "hex(3)") {
    value.Type = rdBinary;
    value.Bytes.assign(bytes.begin(), bytes.end());
  } else if (type == "hex(1)" || type == "hex(2)") {
    value.Type = type == "hex(1)" ? rdString : rdExpandString;
    value.Text = TextFromUtf16(bytes);
  } else if (type == "hex(4)") {
    if (bytes.size() != 4) Fail(ANumber, "hex(4) değeri 4 bayt olmalı");
    value.Type = rdInteger;
    for (int i = 3; i >= 0; --i) value.Number = (value.Number << 8) | static_cast<unsigned char>(bytes[i]);
  } else {
    Fail(ANumber, "desteklenmeyen değer türü '" + type + "'");
  }
  return value;
}

// The task name of a section's key path; "" for keys that are not tasks.
std::string TaskNameOf(std::string APath, int ANumber) {
  for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"}) {
    if (StartsWithNoCase(APath, root)) {
      APath = APath.substr(std::strlen(root));
      break;
    }
  }
  for (const std::string& prefix :
       {std::string(kTaskListKey) + "\\", std::string("SOFTWARE\\WOW6432Node\\NVQ\\ScheduledTasks\\")}) {
    if (APath.size() > prefix.size() && StartsWithNoCase(APath, prefix)) {
      const std::string name = APath.substr(prefix.size());
      if (name.find('\\') != std::string::npos) Fail(ANumber, "görev anahtarlarının alt anahtarları aktarılamaz: " + APath);
      return name;
    }
  }
  return "";
}

}  // namespace

std::vector<TImportedKey> ParseTaskExport(const std::string& AFileBytes) {
  const std::vector<TLogicalLine> lines = LogicalLines(DecodeFile(AFileBytes));
  std::vector<TImportedKey> keys;
  TImportedKey* current = nullptr;
  bool headerSeen = false;
  for (const TLogicalLine& line : lines) {
    const std::string text = Trim(line.Text);
    if (text.empty() || text[0] == ';') continue;
    if (!headerSeen) {
      if (text != "Windows Registry Editor Version 5.00" && text != "REGEDIT4")
        Fail(line.Number, "kayıt dışa aktarım dosyası değil (başlık \"Windows Registry Editor Version 5.00\" ya da \"REGEDIT4\" olmalı)");
      headerSeen = true;
      continue;
    }
    if (text[0] == '[') {
      if (text.back() != ']') Fail(line.Number, "kapanmayan anahtar satırı");
      std::string path = text.substr(1, text.size() - 2);
      const bool deletion = !path.empty() && path[0] == '-';
      const std::string name = TaskNameOf(deletion ? path.substr(1) : path, line.Number);
      if (deletion && !name.empty()) Fail(line.Number, "görev silme satırları aktarılamaz: " + path);
      current = nullptr;
      if (name.empty()) continue;
      for (TImportedKey& key : keys)
        if (EqualsNoCase(key.Name, name)) current = &key;
      if (!current) current = &keys.emplace_back(TImportedKey{name, {}});
      continue;
    }
    if (!current) continue;
    size_t pos = 0;
    std::string name;
    if (text[0] == '@') {
      pos = 1;
    } else if (text[0] == '"') {
      name = QuotedText(text, pos, line.Number);
    } else {
      Fail(line.Number, "değer satırı anlaşılamadı: " + text);
    }
    const std::string rest = Trim(text.substr(pos));
    if (rest.empty() || rest[0] != '=') Fail(line.Number, "'=' bekleniyordu");
    const std::string data = Trim(rest.substr(1));
    if (data == "-") continue;
    TRegValue value = ParseData(name, data, line.Number);
    std::erase_if(current->Values, [&](const TRegValue& v) { return EqualsNoCase(v.Name, value.Name); });
    current->Values.push_back(std::move(value));
  }
  if (!headerSeen) throw std::runtime_error("Kayıt dışa aktarım dosyası boş");
  return keys;
}

}  // namespace nvq
