// TSimState: what the stand-in gateway remembers (accounts, tokens, accepted messages and
// their delivery states, every request it got) and how it answers the three documents the
// system sends. Thread-safe: the HTTP server calls it from several threads.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "tools/gateway_sim/sim_options.h"

namespace nvq::sim {

struct TSimMessage {
  int64_t MessageId = 0;
  std::string ExternalId, TargetAddress, Text, User, JobId, CampaignGroup, PlannedDate;
  std::string Code;      // the status code it will be reported with
  int DelayLeft = 0;     // report requests it still sits out
  int ReportCount = 0;   // report lines given for it
};

struct TSimRequest {
  std::string Operation, Target, ContentType, SoapAction, Data;
  bool HasSoapAction = false;
};

class TSimState {
 public:
  explicit TSimState(TSimOptions AOptions);

  const TSimOptions& Options() const { return FOptions; }
  TMisbehaviour Misbehaviour() const;
  void SetMisbehaviour(TMisbehaviour AMisbehaviour);
  void Record(TSimRequest ARequest);
  // Counts a connection that carried a call of the service (control and state requests do
  // not count), so that tests and benchmarks see how many a run opened.
  void CountConnection();

  // Each carries out one call: takes the request document, returns the answer document
  // (with the document-level misbehaviours applied).
  std::string Login(const std::string& AData);
  std::string SendBulkSMS(const std::string& AData);
  std::string Report(const std::string& AData);

  // Counters, requests and messages as an XML document (see --help).
  std::string StateXml() const;

 private:
  bool Known(int64_t AMessageId) const;

  const TSimOptions FOptions;
  mutable std::mutex FMutex;
  TMisbehaviour FMisbehaviour;
  int FLogins = 0;
  int FRefusedLogins = 0;
  int FConnections = 0;
  // Tokens handed out and not yet used -> the user they were handed to; a call uses its
  // token up.
  std::map<std::string, std::string> FTokens;
  // In acceptance order; MessageId - FirstMessageId is the index. A deque: growing never
  // moves the messages already kept.
  std::deque<TSimMessage> FMessages;
  std::vector<TSimRequest> FRequests;
};

}  // namespace nvq::sim
