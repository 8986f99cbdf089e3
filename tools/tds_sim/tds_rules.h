// The rule table a test gives the stand-in: which statements get which answer. A rule
// matches a statement by a regular expression and answers it with result sets, a row count,
// an error, or silence until the client cancels. The file is read again whenever it changes,
// so a test can change the answers between its steps.
#pragma once

#include <nlohmann/json.hpp>

#include <ctime>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tools/tds_sim/tds_tokens.h"

namespace nvq::tds {

struct TCannedResult {
  bool HasColumns = false;
  std::vector<TColumn> Columns;
  nlohmann::json Rows = nlohmann::json::array();
  std::optional<int64_t> RowCount;  // for a statement without columns; none: no count sent
};

// How far an error reaches, as SQL Server's errors do: the statement only (the batch goes
// on), the rest of the batch, or the batch and the open transaction.
enum class TAbort { Statement, Batch, Transaction };

struct TCannedError {
  int32_t Number = 50000;
  uint8_t State = 1;
  uint8_t Class = 16;
  std::string Message;
  TAbort Abort = TAbort::Statement;
};

struct TRule {
  int Index = 0;  // position in the file, from 0
  std::string Match;
  std::regex Pattern;
  std::vector<TCannedResult> Results;
  std::optional<TCannedError> Error;
  bool Hang = false;
  int HangSeconds = 60;
  bool SetsIdentity = false;
  nlohmann::json Identity;  // what SCOPE_IDENTITY() gives after this statement
  std::optional<int> Times;
};

// Reads a rule table: a JSON array of rules (or {"rules": [...]}). Throws
// std::invalid_argument naming the rule and the field at fault.
std::vector<TRule> ParseRules(const nlohmann::json& ADocument);
// One canned result from {"columns": [...], "rows": [...]} or {"rowcount": N}.
TCannedResult ParseResult(const nlohmann::json& AResult);

class TRuleTable {
 public:
  // APath may be empty: no rules.
  explicit TRuleTable(std::string APath) : FPath(std::move(APath)) {}

  // The first rule that matches AStatement and has uses left, counted as used; nullopt when
  // none does. Throws std::runtime_error when the file cannot be read or is not a rule table.
  std::optional<TRule> Find(const std::string& AStatement);

 private:
  void Reload();

  std::mutex FLock;
  std::string FPath;
  std::vector<TRule> FRules;
  std::vector<int> FUses;
  std::string FError;
  struct timespec FStamp {};
  off_t FSize = -1;
  ino_t FInode = 0;
};

}  // namespace nvq::tds
