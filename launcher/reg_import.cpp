// regedit writes REG_EXPAND_SZ and other types as hex(N) lists of their raw bytes;
// texts among them are UTF-16LE with a closing NUL.
#include "launcher/reg_import.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "launcher/task.h"
#include "platform/code_page.h"
#include "platform/registry_file.h"
#include "platform/text.h"
#include "platform/utf16.h"

namespace nvq {
namespace {

// Brings a registry export into the task store in three stages. ParseTaskExport decodes the bytes,
// joins continued lines and turns sections and values into steps. PlanTaskImport replays the steps
// in memory over the stored values, which gives each task its state before and after.
// ApplyTaskImport writes that plan and undoes its changes when one fails. Only the last stage
// writes, so a file refused by the first two leaves the store as it was; plan and apply must be
// given the same registry folder.
[[noreturn]] void Fail(int ALine, const std::string& AWhy) {
  throw std::runtime_error("Kayıt dışa aktarım dosyası, satır " + std::to_string(ALine) + ": " + AWhy);
}

// The order matters: a byte order mark decides at once, then valid UTF-8, and windows-1254 comes
// last because nearly any bytes can be read as a single-byte set. Plain ASCII gives the same text
// either way.
std::string DecodeFile(const std::string& ABytes) {
  if (ABytes.size() >= 2 && ABytes[0] == '\xFF' && ABytes[1] == '\xFE')
    return Utf16LeToUtf8(std::string_view(ABytes).substr(2));
  if (ABytes.rfind("\xEF\xBB\xBF", 0) == 0) return ABytes.substr(3);
  if (IsValidUtf8(ABytes)) return ABytes;
  if (auto converted = ConvertCharset(ABytes, "WINDOWS-1254", "UTF-8")) return *converted;
  throw std::runtime_error("Kayıt dışa aktarım dosyasının karakter kümesi tanınmadı");
}

struct TLogicalLine {
  // The first physical line, counted from 1: an error in a long hex list names the line where its
  // value begins.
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
    // continued is set only after a line was stored, so lines.back() exists here.
    if (continued)
      lines.back().Text += Trim(line);
    else
      lines.push_back({number, line});
    // Blanks go first, so that a backslash followed by blanks still continues the line. "hex:01,\"
    // followed by "  02" becomes "hex:01,02".
    std::string& text = lines.back().Text;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    continued = !text.empty() && text.back() == '\\';
    if (continued) text.pop_back();
  }
  return lines;
}

// "text" with the escapes the registry editor writes in names and strings: \\, \", and
// \r and \n for the line breaks of a text; APos moves past the closing quote. Any other
// escape (\0, \t ...) is refused: the editor never writes one, and reading it as one
// letter would change the text unseen.
std::string QuotedText(const std::string& ALine, size_t& APos, int ANumber) {
  std::string out;
  // On entry APos stands on the opening quote. For "a\\b"=1 the result is a\b and APos ends at 6,
  // on the equals sign.
  for (++APos; APos < ALine.size(); ++APos) {
    char c = ALine[APos];
    if (c == '"') {
      ++APos;
      return out;
    }
    // A backslash as the very last character has nothing to escape; it is taken as it is, and the
    // missing quote then fails below.
    if (c == '\\' && APos + 1 < ALine.size()) {
      c = ALine[++APos];
      if (c == 'r') c = '\r';
      else if (c == 'n') c = '\n';
      else if (c != '\\' && c != '"')
        Fail(ANumber, std::string("bilinmeyen kaçış dizisi '\\") + c +
                          "' (kayıt düzenleyicisi metinlerde yalnızca \\\\, \\\", \\r ve \\n yazar)");
    }
    out += c;
  }
  Fail(ANumber, "kapanmayan tırnak");
}

// The comma-separated bytes of a hex: value; like the registry editor, a byte may have
// one digit and the list may end with a comma.
std::vector<uint8_t> HexBytes(const std::string& AList, int ANumber) {
  std::vector<uint8_t> bytes;
  const std::string list = Trim(AList);
  size_t start = 0;
  // For "01,02," start reaches the end after the second byte, so the last comma adds nothing;
  // "01,,02" yields an empty token and fails. An empty list gives no bytes.
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string token = Trim(list.substr(start, end - start));
    // With at most two characters, testing the first and the last tests the whole token; std::stoi
    // alone would also take a sign, as in "-1".
    if (token.empty() || token.size() > 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
        !std::isxdigit(static_cast<unsigned char>(token.back())))
      Fail(ANumber, "geçersiz onaltılık bayt '" + token + "'");
    bytes.push_back(static_cast<uint8_t>(std::stoi(token, nullptr, 16)));
    start = end + 1;
  }
  return bytes;
}

TRegValue ParseData(std::string AName, const std::string& AData, int ANumber) {
  TRegValue value;
  value.Name = std::move(AName);
  if (!AData.empty() && AData[0] == '"') {
    size_t pos = 0;
    value.Type = rdString;
    value.Text = QuotedText(AData, pos, ANumber);
    // The closing quote must end the data; only blanks may follow it.
    if (!Trim(AData.substr(pos)).empty()) Fail(ANumber, "metnin ardında fazladan karakter");
    return value;
  }
  // "hex(2):41,00" splits into the type "hex(2)" and the data "41,00".
  const size_t colon = AData.find(':');
  if (colon == std::string::npos) Fail(ANumber, "değer anlaşılamadı: " + AData);
  const std::string type = ToLowerAscii(Trim(AData.substr(0, colon)));
  const std::string data = AData.substr(colon + 1);
  if (type == "dword") {
    const std::string digits = Trim(data);
    // Eight digits at most keep the number within 32 bits, and the character test refuses signs
    // and "0x", which std::stoul would accept. "0000001e" gives 30.
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Fail(ANumber, "geçersiz dword değeri '" + digits + "'");
    value.Type = rdInteger;
    value.Number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return value;
  }
  // The store's own reading of typed bytes, so an imported value is what the store reads.
  const std::optional<uint32_t> number = type == "hex" ? std::optional<uint32_t>(kRegBinary) : ParseHexTypeName(type);
  if (!number) Fail(ANumber, "desteklenmeyen değer türü '" + type + "'");
  const std::vector<uint8_t> bytes = HexBytes(data, ANumber);
  try {
    return RegValueFromData(std::move(value.Name), *number, bytes);
  } catch (const std::invalid_argument& e) {
    // Adds the line number, which the conversion does not know.
    Fail(ANumber, e.what());
  }
}

// kkAncestor is a key that contains the task list, kkBelowTask a key inside a task's key; kkOther
// is unrelated and is passed over.
enum TKeyKind : uint8_t { kkOther, kkAncestor, kkList, kkTask, kkBelowTask };

// Where a section's key lies relative to the task list; ATask gets a task's name.
TKeyKind ClassifyKey(std::string APath, std::string& ATask) {
  for (const char* root : {"HKEY_LOCAL_MACHINE", "HKLM"}) {
    if (EqualsNoCase(APath, root)) return kkAncestor;
    if (StartsWithNoCase(APath, std::string(root) + "\\")) {
      APath = APath.substr(std::strlen(root) + 1);
      break;
    }
  }
  // Both spellings yield the bare task name, so a section under WOW6432Node changes the same
  // stored task as one under the plain path.
  for (const std::string& list : {std::string(kTaskListKey), std::string("SOFTWARE\\WOW6432Node\\NVQ\\ScheduledTasks")}) {
    if (EqualsNoCase(APath, list)) return kkList;
    if (StartsWithNoCase(APath, list + "\\")) {
      ATask = APath.substr(list.size() + 1);
      // A path that ends in a backslash right after the list's name means the list itself, not a
      // task without a name.
      if (ATask.empty()) return kkList;
      return ATask.find('\\') == std::string::npos ? kkTask : kkBelowTask;
    }
    // The test is turned round: here the list lies below APath. "SOFTWARE\NVQ" matches, and the
    // added backslash keeps a partial name such as "SOFT" from matching.
    if (StartsWithNoCase(list, APath + "\\")) return kkAncestor;
  }
  return kkOther;
}

std::string TaskKeyPath(const std::string& ATask) { return std::string(kTaskListKey) + "\\" + ATask; }

// Finds the task's entry or adds one loaded from the store. The reference holds only until the
// next call, since adding an entry may move the others.
TTaskImport& Entry(std::vector<TTaskImport>& APlan, const std::string& AName, TRegistry& ARegistry) {
  // Names differing only in letter case share one entry, which keeps the first spelling.
  for (TTaskImport& entry : APlan)
    if (EqualsNoCase(entry.Name, AName)) return entry;
  TTaskImport entry;
  entry.Name = AName;
  // Also refuses names the store does not allow (values, "..", '/'), before any write.
  if (ARegistry.OpenKey(TaskKeyPath(AName), false)) entry.Before = ARegistry.GetValues();
  // Steps edit a copy of the stored values; for a task not in the store both stay empty optionals.
  entry.After = entry.Before;
  return APlan.emplace_back(std::move(entry));
}

// Before is kept, as undoing needs it. Replaced stays set if the file creates the task again, so
// that it is written whole and no old value survives.
void RemoveTask(TTaskImport& AEntry) {
  AEntry.After.reset();
  AEntry.Replaced = true;
  AEntry.Set.clear();
  AEntry.Deleted.clear();
}

}  // namespace

std::vector<TImportStep> ParseTaskExport(const std::string& AFileBytes) {
  const std::vector<TLogicalLine> lines = LogicalLines(DecodeFile(AFileBytes));
  std::vector<TImportStep> steps;
  std::string current;  // the task whose values follow; "" outside task keys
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
      const std::string path = text.substr(1, text.size() - 2);
      const bool deletion = !path.empty() && path[0] == '-';
      std::string task;
      const TKeyKind kind = ClassifyKey(deletion ? path.substr(1) : path, task);
      // Cleared for every section, so values under a passed-over or deleted key are skipped and do
      // not land in the task named before it.
      current.clear();
      if (kind == kkBelowTask) Fail(line.Number, "görev anahtarlarının alt anahtarları aktarılamaz: " + path);
      if (deletion && kind == kkAncestor)
        Fail(line.Number, "görev listesini içeren anahtar silinemez: " + path +
                              " (görevleri tek tek ya da [-...\\ScheduledTasks] satırıyla silin)");
      if (deletion && kind == kkList) steps.push_back({iaDeleteList, "", {}, line.Number});
      // Sections for the list, its ancestors or unrelated keys ask for no change of their own.
      if (kind != kkTask) continue;
      steps.push_back({deletion ? iaDeleteKey : iaCreateKey, task, {}, line.Number});
      if (!deletion) current = task;
      continue;
    }
    if (current.empty()) continue;
    size_t pos = 0;
    std::string name;
    // The key's default value has no name, so name stays empty.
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
    // Only a bare minus sign removes the value; a quoted "-" is an ordinary text and is set.
    if (data == "-") {
      TImportStep step{iaDeleteValue, current, {}, line.Number};
      step.Value.Name = name;
      steps.push_back(std::move(step));
      continue;
    }
    steps.push_back({iaSetValue, current, ParseData(name, data, line.Number), line.Number});
  }
  // Reached without a header only when the file holds nothing but blank lines and comments.
  if (!headerSeen) throw std::runtime_error("Kayıt dışa aktarım dosyası boş");
  return steps;
}

std::vector<TTaskImport> PlanTaskImport(const std::vector<TImportStep>& ASteps, const std::string& ARegistryFolder) {
  TRegistry registry(ARegistryFolder);
  std::vector<TTaskImport> plan;
  for (const TImportStep& step : ASteps) {
    if (step.Action == iaDeleteList) {
      // Stored tasks the file has not named get an entry too, because the plan must hold each task
      // to be removed. The loop after it also removes those that earlier steps created.
      if (registry.OpenKey(kTaskListKey, false))
        for (const std::string& name : registry.GetKeyNames()) Entry(plan, name, registry);
      for (TTaskImport& entry : plan) RemoveTask(entry);
      continue;
    }
    TTaskImport& entry = Entry(plan, step.Task, registry);
    // Takes a name out of all three lists before it is added anew, so the last step for a name
    // wins and it stands in Set or in Deleted, not both. A value set and later removed ends only
    // in Deleted. After must hold a value here, which is why the cases fill it first.
    const auto forget = [&](const std::string& AValue) {
      std::erase_if(entry.Set, [&](const TRegValue& v) { return EqualsNoCase(v.Name, AValue); });
      std::erase_if(entry.Deleted, [&](const std::string& n) { return EqualsNoCase(n, AValue); });
      std::erase_if(*entry.After, [&](const TRegValue& v) { return EqualsNoCase(v.Name, AValue); });
    };
    switch (step.Action) {
      case iaCreateKey:
        // An existing task keeps its values; one that is new or was removed earlier in the file
        // starts empty.
        if (!entry.After) entry.After.emplace();
        break;
      case iaSetValue:
        if (!entry.After) entry.After.emplace();
        forget(step.Value.Name);
        entry.Set.push_back(step.Value);
        entry.After->push_back(step.Value);
        break;
      case iaDeleteValue:
        if (!entry.After) entry.After.emplace();
        forget(step.Value.Name);
        entry.Deleted.push_back(step.Value.Name);
        break;
      case iaDeleteKey:
        RemoveTask(entry);
        break;
      case iaDeleteList:
        break;
    }
  }
  for (const TTaskImport& entry : plan) {
    // A removed task has no values left to check.
    if (!entry.After) continue;
    try {
      // The result is not needed; the call is made for the exception it throws on values that
      // cannot be stored.
      FormatStorableValuesFile(*entry.After, TaskKeyPath(entry.Name));
    } catch (const ERegistryException& e) {
      throw std::runtime_error("'" + entry.Name + "' görevi aktarılamaz: " + e.what());
    }
    try {
      // Also called only for its exception: the task is read from the planned values as a trial.
      ReadTask(*entry.After, entry.Name);
    } catch (const std::exception& e) {
      throw std::runtime_error("'" + entry.Name + "' görevi bu dosyadan sonra okunamaz ve hiç çalıştırılmaz: " +
                               e.what());
    }
  }
  return plan;
}

void ApplyTaskImport(const std::vector<TTaskImport>& APlan, const std::string& ARegistryFolder) {
  TRegistry registry(ARegistryFolder);
  // What undoes each change made so far, newest last.
  std::vector<std::function<void()>> undo;
  try {
    // Each undo is recorded before its change: a change that fails after taking effect
    // (a folder that cannot be synced) is undone too, and undoing one that never took
    // effect writes what is already there.
    for (const TTaskImport& entry : APlan) {
      const std::string key = TaskKeyPath(entry.Name);
      if (!entry.After) {
        // A task the file both creates and removes was not in the store before, so there is
        // nothing to delete.
        if (!entry.Before) continue;
        // The key is copied because it ends with this round of the loop; registry and entry may be
        // references, since the undo steps run before this function returns.
        undo.push_back([&registry, key, &entry] { registry.WriteKey(key, *entry.Before); });
        registry.DeleteKey(key);
      } else if (!entry.Before || entry.Replaced) {
        if (entry.Before)
          undo.push_back([&registry, key, &entry] { registry.WriteKey(key, *entry.Before); });
        else
          undo.push_back([&registry, key] { registry.DeleteKey(key); });
        registry.WriteKey(key, *entry.After);
      } else if (!entry.Set.empty() || !entry.Deleted.empty()) {
        // Back to the stored values of exactly the names this import changes.
        std::vector<TRegValue> restore;
        std::vector<std::string> drop;
        // Before is present here, as the branch above took the tasks without it. If the file
        // changes A from 1 to 2 and adds B, restore gets A with 1 and drop gets B.
        const auto restoreName = [&](const std::string& AName) {
          if (const TRegValue* before = FindRegValue(*entry.Before, AName))
            restore.push_back(*before);
          else
            drop.push_back(AName);
        };
        for (const TRegValue& value : entry.Set) restoreName(value.Name);
        for (const std::string& name : entry.Deleted) restoreName(name);
        // Merging back instead of writing the whole key leaves values the import does not name as
        // they are at that moment.
        undo.push_back([&registry, key, restore, drop] { registry.MergeKey(key, restore, drop); });
        registry.MergeKey(key, entry.Set, entry.Deleted);
      }
    }
  } catch (const std::exception& e) {
    std::string failure = e.what();
    std::string notUndone;
    // Newest first, so each step finds the store as its own change left it. A step that fails is
    // noted and the older ones still run.
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
      try {
        (*step)();
      } catch (const std::exception& undoError) {
        notUndone += std::string("\n  ") + undoError.what();
      }
    }
    if (!notUndone.empty())
      throw std::runtime_error(failure + "\nYapılan değişiklikler geri alınamadı:" + notUndone);
    throw std::runtime_error(failure + "\nYapılan değişiklikler geri alındı; hiçbir görev değiştirilmedi.");
  }
}

}  // namespace nvq
