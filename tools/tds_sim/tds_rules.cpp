// Reading and matching the rule table.
#include "tools/tds_sim/tds_rules.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace nvq::tds {
namespace {

using nlohmann::json;

// Turns a JSON rule table into TRule values and picks the rule that answers a statement.
// ParseRules walks the list, ParseRule checks one entry and hands its answers to ParseResult, and
// a fault on the way comes out as an invalid_argument with the rule's number. TRuleTable::Find
// does the lookup: under its lock it lets Reload compare the file with the one last read, then
// takes the first match that has uses left. FRules and FUses run in parallel, index for index, so
// they have to change together.
std::vector<TColumn> ParseColumns(const json& AColumns) {
  if (!AColumns.is_array()) throw std::invalid_argument("columns must be an array");
  std::vector<TColumn> columns;
  for (const json& column : AColumns) {
    if (!column.is_object() || !column.contains("type"))
      throw std::invalid_argument("a column is {\"name\": ..., \"type\": ...}");
    columns.push_back({column.value("name", ""), ParseColumnType(column.at("type").get<std::string>())});
  }
  return columns;
}

TAbort ParseAbort(const std::string& AText) {
  if (AText == "statement") return TAbort::Statement;
  if (AText == "batch") return TAbort::Batch;
  if (AText == "transaction") return TAbort::Transaction;
  throw std::invalid_argument("abort is statement, batch or transaction, not '" + AText + "'");
}

TRule ParseRule(const json& ARule, int AIndex) {
  if (!ARule.is_object() || !ARule.contains("match"))
    throw std::invalid_argument("a rule is an object with \"match\"");
  // A misspelt field is refused instead of ignored, so a new field has to be listed here before a
  // table can use it.
  static const std::vector<std::string> kKnown = {
      "match", "columns", "rows", "rowcount", "results", "error", "hang", "hang_seconds",
      "identity", "times", "comment"};
  for (const auto& [key, value] : ARule.items())
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end())
      throw std::invalid_argument("unknown field '" + key + "'");
  TRule rule;
  rule.Index = AIndex;
  rule.Match = ARule.at("match").get<std::string>();
  rule.Pattern = std::regex(rule.Match, std::regex::ECMAScript | std::regex::icase);
  if (ARule.contains("results")) {
    if (ARule.contains("columns") || ARule.contains("rowcount"))
      throw std::invalid_argument("results and columns/rowcount together");
    for (const json& result : ARule.at("results")) rule.Results.push_back(ParseResult(result));
  } else if (ARule.contains("columns") || ARule.contains("rowcount")) {
    // Short form: the rule object itself is read as its single result, so a rule with just "match"
    // and "rowcount" gets one entry in Results.
    rule.Results.push_back(ParseResult(ARule));
  }
  if (ARule.contains("error")) {
    const json& error = ARule.at("error");
    TCannedError answer;
    answer.Number = error.at("number").get<int32_t>();
    answer.Message = error.at("message").get<std::string>();
    answer.State = static_cast<uint8_t>(error.value("state", 1));
    answer.Class = static_cast<uint8_t>(error.value("class", 16));
    answer.Abort = ParseAbort(error.value("abort", "statement"));
    rule.Error = answer;
  }
  rule.Hang = ARule.value("hang", false);
  rule.HangSeconds = ARule.value("hang_seconds", 60);
  // Presence counts, not the value: "identity": null sets SetsIdentity with a null Identity.
  if (ARule.contains("identity")) {
    rule.SetsIdentity = true;
    rule.Identity = ARule.at("identity");
  }
  if (ARule.contains("times")) rule.Times = ARule.at("times").get<int>();
  return rule;
}

}  // namespace

TCannedResult ParseResult(const json& AResult) {
  TCannedResult result;
  if (AResult.contains("columns")) {
    result.HasColumns = true;
    result.Columns = ParseColumns(AResult.at("columns"));
    if (AResult.contains("rows")) result.Rows = AResult.at("rows");
    if (!result.Rows.is_array()) throw std::invalid_argument("rows must be an array");
    for (const json& row : result.Rows)
      if (!row.is_array() || row.size() != result.Columns.size())
        throw std::invalid_argument("every row holds one value per column");
  } else if (AResult.contains("rowcount")) {
    // A null rowcount leaves RowCount empty, which differs from 0: WriteResult then sends no count
    // at all.
    if (!AResult.at("rowcount").is_null()) result.RowCount = AResult.at("rowcount").get<int64_t>();
  } else {
    throw std::invalid_argument("a result has columns or a rowcount");
  }
  return result;
}

std::vector<TRule> ParseRules(const json& ADocument) {
  const json& list = ADocument.is_object() ? ADocument.at("rules") : ADocument;
  if (!list.is_array()) throw std::invalid_argument("the rule table is an array of rules");
  std::vector<TRule> rules;
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      rules.push_back(ParseRule(list[i], static_cast<int>(i)));
    } catch (const std::exception& error) {
      throw std::invalid_argument("rule " + std::to_string(i) + ": " + error.what());
    }
  }
  return rules;
}

void TRuleTable::Reload() {
  struct stat info {};
  if (stat(FPath.c_str(), &info) != 0) {
    FRules.clear();
    FUses.clear();
    FError.clear();
    // No real file has size -1, so a file that appears later differs from this and is read.
    FSize = -1;
    return;  // no file yet: no rules
  }
  if (info.st_size == FSize && info.st_ino == FInode && info.st_mtim.tv_sec == FStamp.tv_sec &&
      info.st_mtim.tv_nsec == FStamp.tv_nsec)
    return;
  // Remembered before parsing, so a broken file is parsed once and its FError is thrown again by
  // each Find until the file changes.
  FSize = info.st_size;
  FInode = info.st_ino;
  FStamp = info.st_mtim;
  FRules.clear();
  FError.clear();
  try {
    std::ifstream file(FPath);
    std::stringstream text;
    text << file.rdbuf();
    FRules = ParseRules(json::parse(text.str()));
  } catch (const std::exception& error) {
    FError = "rules file " + FPath + ": " + error.what();
  }
  // Uses start again after a reload: a rule with "times": 1 that was used up can answer once more.
  FUses.assign(FRules.size(), 0);
}

std::optional<TRule> TRuleTable::Find(const std::string& AStatement) {
  if (FPath.empty()) return std::nullopt;
  std::lock_guard lock(FLock);
  Reload();
  if (!FError.empty()) throw std::runtime_error(FError);
  for (size_t i = 0; i < FRules.size(); ++i) {
    const TRule& rule = FRules[i];
    // With "times": 2 the count goes 0, 1, 2; at 2 the rule is passed over and a later one may
    // match.
    if (rule.Times && FUses[i] >= *rule.Times) continue;
    if (!std::regex_search(AStatement, rule.Pattern)) continue;
    ++FUses[i];
    // Returned as a copy, because once the lock is released another thread's Find may reload and
    // replace FRules.
    return rule;
  }
  return std::nullopt;
}

}  // namespace nvq::tds
