// The stand-in gateway's memory and its answers to LOGIN, SENDSMS and GETREPORT.
#include "tools/gateway_sim/sim_state.h"

#include <ctime>

#include <pugixml.hpp>

#include "platform/text.h"
#include "tools/gateway_sim/sim_answer_writer.h"
#include "tools/gateway_sim/sim_xml_text.h"

namespace nvq::sim {
namespace {

// Holds what the simulated gateway remembers (tokens, accepted messages, recorded requests,
// counters) and produces its answer documents. Login issues a token, and SendBulkSMS and Report
// each use one up, so a client has to log in before every such call. Accepted messages are
// appended to FMessages with consecutive ids, which lets Report find a message by subtracting the
// first id. Calls may arrive on several threads, so the shared state is used under FMutex, and
// each operation keeps the lock until its answer is complete.
constexpr int64_t kRefusedMessageId = -1;

// A missing element and an empty one both give "", because pugixml returns an empty node for a
// child that is not there. The operations therefore need no separate checks for absent fields.
std::string Child(const pugi::xml_node& AParent, const char* AName) {
  return AParent.child(AName).child_value();
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // Gives UTC, whatever the time zone of the machine. gmtime_r writes into the caller's struct,
  // unlike gmtime, whose shared buffer is not fit for threads.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Adds the answer items that --duplicate-eid, --unknown-eid and --bad-eid ask for.
// AItem(list, msgid, eid, pass) appends one item; pass 1 marks the repeated copy.
template <typename TAddItem>
void AddItems(TAnswerWriter& AList, const TMisbehaviour& AMisbehaviour, const std::string& AOp,
              const std::vector<std::pair<int64_t, std::string>>& AItems, TAddItem AAddItem) {
  // The extra items are added even when AItems is empty, and they are not themselves duplicated.
  // With all three flags and two items the list has six entries: one bad, two pairs, one unknown.
  if (AMisbehaviour.Has("bad-eid", AOp)) AAddItem(AList, 1, "x-1", 0);
  for (const auto& [messageId, externalId] : AItems) {
    AAddItem(AList, messageId, externalId, 0);
    // The copy directly follows its original, so a client that keeps the last line for an EID ends
    // up with the copy.
    if (AMisbehaviour.Has("duplicate-eid", AOp)) AAddItem(AList, messageId, externalId, 1);
  }
  if (AMisbehaviour.Has("unknown-eid", AOp)) AAddItem(AList, 1, "999999999", 0);
}

}  // namespace

// FMisbehaviour is copied from FOptions because AOptions has been moved from by then. This needs
// FOptions to be declared before FMisbehaviour in the class, as members are initialised in
// declaration order.
TSimState::TSimState(TSimOptions AOptions)
    : FOptions(std::move(AOptions)), FMisbehaviour(FOptions.Misbehaviour) {}

// Returns a copy, so the caller can go on using it without the lock. The operations below read
// FMisbehaviour directly because they already hold FMutex.
TMisbehaviour TSimState::Misbehaviour() const {
  std::lock_guard lock(FMutex);
  return FMisbehaviour;
}

// Replaces the whole set rather than adding to it. FOptions.Misbehaviour keeps the flags given at
// start.
void TSimState::SetMisbehaviour(TMisbehaviour AMisbehaviour) {
  std::lock_guard lock(FMutex);
  FMisbehaviour = std::move(AMisbehaviour);
}

void TSimState::Record(TSimRequest ARequest) {
  // Bulk requests of a benchmark are kept by size only.
  if (ARequest.Data.size() > (1u << 20))
    ARequest.Data = "(" + std::to_string(ARequest.Data.size()) + " bytes)";
  std::lock_guard lock(FMutex);
  FRequests.push_back(std::move(ARequest));
}

void TSimState::CountConnection() {
  std::lock_guard lock(FMutex);
  ++FConnections;
}

std::string TSimState::Login(const std::string& AData) {
  pugi::xml_document request;
  request.load_string(AData.c_str());
  const pugi::xml_node login = request.document_element();
  const std::string user = Child(login, "USR");
  const std::string password = Child(login, "PWD");

  std::lock_guard lock(FMutex);
  const auto account = FOptions.Accounts.find(user);
  // With no accounts configured everyone is let in. Otherwise the lookup is tested against end()
  // before its password is read.
  const bool known = FOptions.Accounts.empty() ||
                     (account != FOptions.Accounts.end() && account->second == password);
  TAnswerWriter answer("LOGIN");
  // Wrong credentials and --refuse-login give the same answer and raise the same counter. No token
  // is stored, so a following call with the empty token fails.
  if (!known || FMisbehaviour.Has("refuse-login", "ApiLogin")) {
    ++FRefusedLogins;
    answer.Add("TOKEN", "");
    answer.Add("RTCD", "-1");
    answer.Add("EXP", "Kullanıcı adı veya parola hatalı");
    return answer.Finish();
  }
  ++FLogins;
  // The counter is raised first, so the first token is TKN100001. Refused logins do not use up a
  // number, and no two tokens of one run are equal.
  const std::string token = "TKN" + std::to_string(100000 + FLogins);
  FTokens[token] = user;
  answer.Add("TOKEN", token);
  // The token was stored above, so it works even when the answer carries RTCD 0.
  answer.Add("RTCD", FMisbehaviour.Has("rtcd-zero", "ApiLogin") ? "0" : "1");
  answer.Add("EXP", "OK");
  return answer.Finish();
}

std::string TSimState::SendBulkSMS(const std::string& AData) {
  pugi::xml_document request;
  request.load_string(AData.c_str());
  const pugi::xml_node send = request.document_element();
  const std::string commonText = Child(send, "MSG");

  std::lock_guard lock(FMutex);
  TAnswerWriter answer("SENDSMS");
  const auto token = FTokens.find(Child(send, "TOKEN"));
  // An unknown token and one already used look the same here, since used ones are erased.
  if (token == FTokens.end()) {
    answer.Add("RTCD", "-2");
    answer.Add("EXP", "Geçersiz oturum anahtarı");
    return answer.Finish();
  }
  // Copied before the erase, which invalidates the iterator. The token is spent even if every
  // message is then turned down.
  const std::string user = token->second;
  FTokens.erase(token);
  const bool accepted = !FMisbehaviour.Has("rtcd-zero", "SendBulkSMS");
  const std::string jobId = Child(send, "JID"), campaignGroup = Child(send, "CG"),
                    plannedDate = Child(send, "PDATE");
  std::vector<std::pair<int64_t, std::string>> items;
  for (const pugi::xml_node rcpt : send.child("RCPT_LIST").children("RCPT")) {
    TSimMessage message;
    message.ExternalId = Child(rcpt, "EID");
    message.TargetAddress = Child(rcpt, "TA");
    const std::string ownText = Child(rcpt, "MSG");
    // A text given for one recipient takes precedence over the common MSG.
    message.Text = ownText.empty() ? commonText : ownText;
    // Tested before the RTCD 0 case, so a refused number gets -1 in either case. Neither kind is
    // stored, so neither uses up an id or a status code, and Report will not find it.
    if (FOptions.RefusedNumbers.count(message.TargetAddress)) {
      items.emplace_back(kRefusedMessageId, message.ExternalId);
      continue;
    }
    if (!accepted) {
      items.emplace_back(0, message.ExternalId);
      continue;
    }
    // The id is the first id plus the position the message is about to take in FMessages. Known
    // and Report depend on this, so messages must not be removed or reordered. Starting at 1 with
    // the codes OPN,EXP, three accepted messages get ids 1, 2, 3 and codes OPN, EXP, OPN.
    message.MessageId = FOptions.FirstMessageId + static_cast<int64_t>(FMessages.size());
    items.emplace_back(message.MessageId, message.ExternalId);
    message.User = user;
    message.JobId = jobId;
    message.CampaignGroup = campaignGroup;
    message.PlannedDate = plannedDate;
    message.Code = FOptions.ReportCodes[FMessages.size() % FOptions.ReportCodes.size()];
    message.DelayLeft = FOptions.ReportDelay;
    FMessages.push_back(std::move(message));
  }
  answer.Add("RTCD", accepted ? "1" : "0");
  answer.Add("EXP", accepted ? "OK" : "Gönderim kabul edilmedi");
  // Returns only after the messages were stored: the client misses the list, but the messages
  // exist and can be reported on.
  if (FMisbehaviour.Has("no-rsp-list", "SendBulkSMS")) return answer.Finish();
  answer.Open("RSP_LIST");
  AddItems(answer, FMisbehaviour, "SendBulkSMS", items,
           [](TAnswerWriter& AList, int64_t AMessageId, const std::string& AExternalId, int APass) {
             AList.Open("RSP");
             AList.Add("MSGID", std::to_string(AMessageId));
             AList.Add("EID", AExternalId);
             // The negative id is tested first, so a refused number reads the same in the original
             // and in the repeated copy.
             AList.Add("RESULT", AMessageId < 0   ? "Numara engelli"
                                 : APass == 0     ? "Mesaj kabul edildi"
                                                  : "Mesaj yeniden kabul edildi");
             AList.Close();
           });
  return answer.Finish();
}

std::string TSimState::Report(const std::string& AData) {
  pugi::xml_document request;
  request.load_string(AData.c_str());
  const pugi::xml_node report = request.document_element();

  std::lock_guard lock(FMutex);
  TAnswerWriter answer("GETREPORT");
  // erase returns how many entries it removed, so this one call both checks the token and uses it
  // up.
  if (!FTokens.erase(Child(report, "TOKEN"))) {
    answer.Add("RTCD", "-2");
    answer.Add("EXP", "Geçersiz oturum anahtarı");
    return answer.Finish();
  }
  const bool answered = !FMisbehaviour.Has("rtcd-zero", "Report");
  std::vector<std::pair<int64_t, std::string>> items;
  for (const pugi::xml_node rpt : report.child("RPT_LIST").children("RPT")) {
    long long messageId = 0;
    // Ids that are not numbers or were never given out are left out of the answer without an
    // error. Known must pass before the subtraction below may be used as an index.
    if (!ParseInt64(Child(rpt, "MSGID"), messageId) || !Known(messageId)) continue;
    TSimMessage& message = FMessages[messageId - FOptions.FirstMessageId];
    // With RTCD 0 the messages are left untouched: neither the delay nor the report count moves.
    if (!answered) continue;
    // With a delay of 2 the first two requests about the message only count down, and the third
    // one reports it.
    if (message.DelayLeft > 0) {
      --message.DelayLeft;
      continue;
    }
    ++message.ReportCount;
    items.emplace_back(message.MessageId, message.ExternalId);
  }
  answer.Add("RTCD", answered ? "1" : "0");
  answer.Add("EXP", answered ? "OK" : "Rapor hazır değil");
  answer.Add("JID", Child(report, "JID"));
  if (FMisbehaviour.Has("no-rsp-list", "Report")) return answer.Finish();
  answer.Open("RSP_LIST");
  // Taken once, so all items of an answer carry the same time.
  const std::string sentDate = NowText();
  AddItems(answer, FMisbehaviour, "Report", items,
           [&](TAnswerWriter& AList, int64_t AMessageId, const std::string& AExternalId, int APass) {
             // Needed because the extra items use message id 1, which may or may not belong to a
             // stored message. Without the check the index below could fall outside FMessages.
             const bool known = Known(AMessageId);
             AList.Open("RPT");
             AList.Add("MSGID", std::to_string(AMessageId));
             AList.Add("EID", AExternalId);
             AList.Add("ERRMSG", "");
             // The repeated copy of --duplicate-eid reports another state, so a test sees
             // which line won.
             AList.Add("ST", APass == 1 ? "UKN"
                             : known  ? FMessages[AMessageId - FOptions.FirstMessageId].Code
                                      : "OPN");
             AList.Add("SDATE", sentDate);
             AList.Add("SRTY", "0");
             AList.Add("ERRCD", "0");
             AList.Close();
           });
  return answer.Finish();
}

// The caller must hold FMutex, as Report does. With a first id of 1000 and three messages, 1000 to
// 1002 are known and 1003 is not. The lower bound is tested first, so the difference cannot be
// negative.
bool TSimState::Known(int64_t AMessageId) const {
  return AMessageId >= FOptions.FirstMessageId &&
         AMessageId - FOptions.FirstMessageId < static_cast<int64_t>(FMessages.size());
}

std::string TSimState::StateXml() const {
  // Held for the whole export, so counters, requests and messages belong to the same moment.
  std::lock_guard lock(FMutex);
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("sim");
  root.append_attribute("logins") = FLogins;
  root.append_attribute("refused_logins") = FRefusedLogins;
  root.append_attribute("connections") = FConnections;
  pugi::xml_node requests = root.append_child("requests");
  for (const TSimRequest& request : FRequests) {
    pugi::xml_node node = requests.append_child("request");
    node.append_attribute("operation") = request.Operation.c_str();
    node.append_attribute("target") = request.Target.c_str();
    node.append_attribute("content_type") = request.ContentType.c_str();
    node.append_attribute("has_soap_action") = request.HasSoapAction;
    node.append_attribute("soap_action") = request.SoapAction.c_str();
    node.text().set(request.Data.c_str());
  }
  pugi::xml_node messages = root.append_child("messages");
  for (const TSimMessage& message : FMessages) {
    pugi::xml_node node = messages.append_child("message");
    node.append_attribute("msgid") = static_cast<long long>(message.MessageId);
    node.append_attribute("eid") = message.ExternalId.c_str();
    node.append_attribute("ta") = message.TargetAddress.c_str();
    node.append_attribute("text") = message.Text.c_str();
    node.append_attribute("user") = message.User.c_str();
    node.append_attribute("jid") = message.JobId.c_str();
    node.append_attribute("cg") = message.CampaignGroup.c_str();
    node.append_attribute("pdate") = message.PlannedDate.c_str();
    node.append_attribute("code") = message.Code.c_str();
    // Counts the times the message was put into a report; requests that only used up its delay are
    // not included.
    node.append_attribute("report_count") = message.ReportCount;
  }
  return XmlText(document);
}

}  // namespace nvq::sim
