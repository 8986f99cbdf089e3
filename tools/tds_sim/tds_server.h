// What every session of the TDS stand-in shares: its options, the rule table, the request
// record (one JSON line per request, written before the answer goes out) and the counters
// that must be unique across connections (identities, transaction descriptors).
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/tds_sim/tds_rules.h"

namespace nvq::tds {

struct TSimOptions {
  std::string Host = "127.0.0.1";
  int Port = 1433;
  std::string RecordPath;                        // empty: requests are not recorded
  std::string RulesPath;                         // empty: built-in answers only
  std::map<std::string, std::string> Accounts;  // empty: every SQL login is accepted
  std::set<std::string> Databases;               // empty: every database exists
  std::string Clock = "2026-01-01 12:00:00.000"; // what GETDATE() answers
  bool Help = false;
};

// Throws std::invalid_argument with a message for the user on a bad option.
TSimOptions ParseSimOptions(const std::vector<std::string>& AArguments);
std::string HelpText();

class TServer {
 public:
  // Opens (and empties) the record file. Throws std::runtime_error when it cannot.
  explicit TServer(TSimOptions AOptions);
  ~TServer();
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  const TSimOptions& Options() const { return FOptions; }
  TRuleTable& Rules() { return FRules; }

  // Appends AEntry with its sequence number ("seq", from 1) as one line.
  void Record(nlohmann::json AEntry);
  int NextConnection() { return ++FConnections; }
  int64_t NextIdentity() { return ++FIdentity; }
  uint64_t NextTransaction() { return ++FTransactions; }

 private:
  TSimOptions FOptions;
  TRuleTable FRules;
  std::mutex FRecordLock;
  int FRecordFd = -1;
  int64_t FSequence = 0;
  std::atomic<int> FConnections{0};
  std::atomic<int64_t> FIdentity{0};
  std::atomic<uint64_t> FTransactions{0};
};

}  // namespace nvq::tds
