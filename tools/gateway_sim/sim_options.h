// Command-line options of nvq-gateway-sim: where it listens, which accounts it knows, how it
// answers, and the misbehaviours tests ask of it (also settable while it runs).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace nvq::sim {

// The operations a misbehaviour can be limited to.
extern const std::vector<std::string> kUsedOperations;  // ApiLogin, SendBulkSMS, Report

// Misbehaviour name -> the operations it applies to.
class TMisbehaviour {
 public:
  // Reads one flag such as "--soap-fault" or "--soap-fault=Report" (also without the dashes).
  // Returns false when it is not a misbehaviour flag; throws std::invalid_argument for an
  // unknown operation.
  bool Add(const std::string& AFlag);
  bool Has(const std::string& AName, const std::string& AOperation) const;
  bool Empty() const { return FModes.empty(); }

 private:
  std::map<std::string, std::set<std::string>> FModes;
};

struct TSimOptions {
  std::string Host = "127.0.0.1";
  int Port = 0;
  std::string Namespace = "http://tempuri.org/";
  std::map<std::string, std::string> Accounts;  // user -> password; empty: every login accepted
  std::set<std::string> RefusedNumbers;          // these get negative message ids
  std::vector<std::string> ReportCodes{"OPN"};   // handed to accepted messages in turn
  int ReportDelay = 0;                           // report requests a message sits out first
  int DelayMs = 5000;                            // how long --delay holds an answer
  int64_t FirstMessageId = 1;                    // the id the first accepted message gets
  std::string AnswerCharset;                     // answers in this charset, named only by HTTP
  int HugeAnswerMb = 100;                        // how long --huge-answer makes an answer
  std::string TlsCert, TlsKey;                   // PEM files: https instead of http
  TMisbehaviour Misbehaviour;
  bool Help = false;
};

// Throws std::invalid_argument with a message for the user on a bad option.
TSimOptions ParseSimOptions(const std::vector<std::string>& AArguments);
// Reads "user:password" lines ('#' starts a comment line) into AOptions.Accounts.
void LoadAccountsFile(const std::string& APath, TSimOptions& AOptions);
std::string HelpText();

}  // namespace nvq::sim
