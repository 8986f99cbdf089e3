// The gateway's documents: the three requests the system writes (LOGIN, SENDSMS, GETREPORT)
// and the three answers it reads. The classes do no input or output; the exchanges in
// api_service.h carry them. Requests are written by TXmlWriter's exact rules; answers are
// read leniently: the root's name does not matter, child names match without regard to case.
//
// Message ids (MSGID) are 64-bit: a gateway's ids may outgrow 32 bits.
//
// Reading rule shared by every LoadFromString: values are read in a fixed order and the first
// failure (a document that does not parse, a missing element, an integer that does not read)
// ends the reading. What was stored before stays, the item being read is dropped, nothing
// after it is read, and the result is false. Nothing is thrown. Meant for a fresh object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace nvq {

// Login request.
class TLogin {
 public:
  TLogin();  // Version "1.0"

  const std::string& Version() const { return FVersion; }
  void SetVersion(std::string AValue) { FVersion = std::move(AValue); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string AValue) { FPassword = std::move(AValue); }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(std::string AValue) { FUserName = std::move(AValue); }

  // LOGIN with VERSION, USR, PWD; leading and trailing blanks and control characters trimmed.
  std::string AsString() const;

 private:
  std::string FVersion;
  std::string FPassword;
  std::string FUserName;
};

// Login answer: TOKEN, then RTCD, then EXP.
class TLoginResult {
 public:
  bool LoadFromString(const std::string& AResponse);

  // Negative means the login was refused.
  int32_t ReturnCode() const { return FReturnCode; }
  const std::string& Token() const { return FToken; }
  const std::string& Explanation() const { return FExplanation; }

 private:
  int32_t FReturnCode = 0;
  std::string FToken;
  std::string FExplanation;
};

// One recipient of a send request.
struct TTargetSMS {
  std::string MessageText;  // one-to-one mode only
  std::string ExternalId;   // EID: the caller's id, echoed back by the gateway
  std::string TargetAddress;
  std::string Variables;    // kept, never written into a document
};

// Send request.
class TSendSMS {
 public:
  // One text for every recipient (AIsOneToN) or one text per recipient, fixed for the
  // object's life. PlannedSendingDate starts at 1 January 1900 (no planned date).
  explicit TSendSMS(bool AIsOneToN);

  // Appends a recipient; its text is kept only in one-to-one mode.
  void AddSMSItem(std::string ATargetAddress, std::string AExternalId, std::string AMessageText,
                  std::string AVariables);

  const std::vector<TTargetSMS>& TargetAddressList() const { return FTargetAddressList; }
  const std::string& MessageText() const { return FMessageText; }
  void SetMessageText(std::string AValue) { FMessageText = std::move(AValue); }
  const std::string& CampaignGroup() const { return FCampaignGroup; }
  void SetCampaignGroup(std::string AValue) { FCampaignGroup = std::move(AValue); }
  const DateTime& PlannedSendingDate() const { return FPlannedSendingDate; }
  void SetPlannedSendingDate(DateTime AValue) { FPlannedSendingDate = AValue; }
  const std::string& Token() const { return FToken; }
  void SetToken(std::string AValue) { FToken = std::move(AValue); }
  bool IsOneToN() const { return FIsOneToN; }
  const std::string& JobId() const { return FJobId; }
  void SetJobId(std::string AValue) { FJobId = std::move(AValue); }

  // SENDSMS with VERSION "1.0", TOKEN, JID, MSG (one-to-N only), CG, PDATE (only for a
  // planned date after the year 2000, as local time marked "Z", seconds without fraction)
  // and RCPT_LIST with one RCPT (TA, EID, MSG) per recipient.
  std::string AsString() const;

 private:
  std::vector<TTargetSMS> FTargetAddressList;
  std::string FMessageText;
  std::string FCampaignGroup;
  DateTime FPlannedSendingDate;
  std::string FToken;
  bool FIsOneToN;
  std::string FJobId;
};

// One result line of a send answer.
struct TSendSMSResponseItem {
  std::string ExternalId;
  std::string ReturnValue;  // RESULT, as received
  int64_t MessageId = 0;    // negative: the message was refused
};

// Send answer: RTCD, then RSP_LIST whose items hold MSGID, EID, RESULT (EXP is not read).
class TSendSMSResponse {
 public:
  bool LoadFromString(const std::string& AResponse);

  const std::vector<TSendSMSResponseItem>& ResponseList() const { return FResponseList; }
  // Greater than zero: the request was accepted.
  int32_t ResponseCode() const { return FResponseCode; }
  // Whether an RTCD was read at all: without it the answer says nothing of the request.
  bool HasResponseCode() const { return FHasResponseCode; }

 private:
  std::vector<TSendSMSResponseItem> FResponseList;
  int32_t FResponseCode = 0;
  bool FHasResponseCode = false;
};

// One message asked about in a report request.
struct TReportRequestItem {
  std::string ExternalId;
  int64_t MessageId = 0;
};

// Report request.
class TGetReport {
 public:
  TGetReport();  // Version "1.0"

  void AddRequest(int64_t AMessageId, std::string AExternalId);

  const std::string& Version() const { return FVersion; }
  void SetVersion(std::string AValue) { FVersion = std::move(AValue); }
  const std::vector<TReportRequestItem>& ReportRequestList() const { return FReportRequestList; }
  const std::string& Token() const { return FToken; }
  void SetToken(std::string AValue) { FToken = std::move(AValue); }
  const std::string& JobId() const { return FJobId; }
  void SetJobId(std::string AValue) { FJobId = std::move(AValue); }

  // GETREPORT with VERSION, TOKEN, JID and RPT_LIST with one RPT (MSGID, EID) per request.
  std::string AsString() const;

 private:
  std::string FVersion;
  std::vector<TReportRequestItem> FReportRequestList;
  std::string FToken;
  std::string FJobId;
};

// One report line.
struct TReportResponseItem {
  std::string ExternalId;
  std::string SentDate;  // SDATE exactly as received
  std::string Status;    // ST, the delivery status code
  int64_t MessageId = 0;
  bool ShouldRetry = false;  // SRTY is 1
  std::string ErrorCode;
  std::string ErrorMessage;
};

// Report answer: RTCD, EXP, then RSP_LIST whose items hold MSGID, EID, ERRMSG, ST, SDATE,
// SRTY, ERRCD in this order. An answer without EXP therefore has no lines.
class TReportResponse {
 public:
  bool LoadFromString(const std::string& AResponse);

  const std::vector<TReportResponseItem>& ReportResponseItemList() const {
    return FReportResponseItemList;
  }
  // Greater than zero: the request was answered.
  int32_t ReportStatus() const { return FReportStatus; }
  // Never read from an answer.
  const std::string& JobId() const { return FJobId; }
  void SetJobId(std::string AValue) { FJobId = std::move(AValue); }
  const std::string& Explanation() const { return FExplanation; }

 private:
  std::vector<TReportResponseItem> FReportResponseItemList;
  int32_t FReportStatus = 0;
  std::string FJobId;
  std::string FExplanation;
};

}  // namespace nvq
