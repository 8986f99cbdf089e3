// Writing the gateway's requests and reading its answers.
#include "gateway/xml_documents.h"

#include <cstdio>

#include "gateway/xml_reading.h"
#include "gateway/xml_writer.h"
#include "platform/text.h"

namespace nvq {
namespace {

// Turns request objects into XML text and fills answer objects from XML text. Each AsString
// creates a TXmlWriter with the root name, writes the fields in a fixed order and ends with
// Finish, which closes whatever is still open. Each LoadFromString parses through ParseXmlText and
// reads children of the root straight into the members, so a false result can leave some of them
// filled. Lists go through ReadList, whose callback builds an item locally and appends it only
// once all its fields were read.
constexpr const char* kProtocolVersion = "1.0";

// "yyyy-mm-ddThh:nn:ssZ" of the wall-clock value as held; the fraction is dropped.
std::string PlannedDateText(const DateTime& ADate) {
  // The usual result, such as "2024-03-05T09:07:00Z", takes 20 characters plus the terminator; a
  // longer one would be cut by snprintf, not written past the end.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", ADate.Year(), ADate.Month(),
                ADate.Day(), ADate.Hour(), ADate.Minute(), ADate.Second());
  return text;
}

// Calls AReadItem for every child element of the list element AName of ARoot, in document
// order; false at the first item that cannot be read, or when the list element is missing.
template <typename TReadItem>
bool ReadList(const pugi::xml_node& ARoot, std::string_view AName, TReadItem AReadItem) {
  const pugi::xml_node list = FindChildNoCase(ARoot, AName);
  // A missing list is a failure, but a list element without items is not: the loop then runs zero
  // times and the result is true.
  if (!list) return false;
  // Text between the items is skipped. The name of an item is not checked, so every child element
  // reaches AReadItem, whatever it is called.
  for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling())
    if (item.type() == pugi::node_element && !AReadItem(item)) return false;
  return true;
}

}  // namespace

TLogin::TLogin() : FVersion(kProtocolVersion) {}

std::string TLogin::AsString() const {
  TXmlWriter writer("LOGIN");
  writer.Element("VERSION", FVersion);
  writer.Element("USR", FUserName);
  writer.Element("PWD", FPassword);
  return Trim(writer.Finish());
}

bool TLoginResult::LoadFromString(const std::string& AResponse) {
  pugi::xml_document document;
  if (!ParseXmlText(AResponse, document)) return false;
  const pugi::xml_node root = document.document_element();
  // TOKEN is stored before RTCD is tried: an answer with TOKEN but no RTCD gives false with FToken
  // already set and, on a fresh object, FReturnCode still 0.
  return ReadChildText(root, "TOKEN", FToken) && ReadChildInt32(root, "RTCD", FReturnCode) &&
         ReadChildText(root, "EXP", FExplanation);
}

TSendSMS::TSendSMS(bool AIsOneToN)
    : FPlannedSendingDate(DateTime::FromParts(1900, 1, 1)), FIsOneToN(AIsOneToN) {}

void TSendSMS::AddSMSItem(std::string ATargetAddress, std::string AExternalId,
                          std::string AMessageText, std::string AVariables) {
  TTargetSMS target;
  target.TargetAddress = std::move(ATargetAddress);
  target.ExternalId = std::move(AExternalId);
  // In one-to-N mode the text passed in is dropped and MessageText stays empty; the common text
  // comes from SetMessageText instead.
  if (!FIsOneToN) target.MessageText = std::move(AMessageText);
  target.Variables = std::move(AVariables);
  FTargetAddressList.push_back(std::move(target));
}

std::string TSendSMS::AsString() const {
  TXmlWriter writer("SENDSMS");
  writer.Element("VERSION", kProtocolVersion);
  writer.Element("TOKEN", FToken);
  writer.Element("JID", FJobId);
  if (FIsOneToN) writer.Element("MSG", FMessageText);
  writer.Element("CG", FCampaignGroup);
  // A year of 2000 or earlier (the default is 1900) means "no planned date".
  if (FPlannedSendingDate.Year() > 2000)
    writer.Element("PDATE", PlannedDateText(FPlannedSendingDate));
  // Stays open after the loop; Finish closes it together with the root. Without recipients it is
  // written as an empty element.
  writer.OpenElement("RCPT_LIST");
  for (const TTargetSMS& target : FTargetAddressList) {
    writer.OpenElement("RCPT");
    writer.Element("TA", target.TargetAddress);
    writer.Element("EID", target.ExternalId);
    // Written in both modes: in one-to-N mode the value is empty, so each RCPT holds an empty MSG
    // while the text stands once above the list.
    writer.Element("MSG", target.MessageText);
    writer.CloseElement();
  }
  return writer.Finish();
}

bool TSendSMSResponse::LoadFromString(const std::string& AResponse) {
  pugi::xml_document document;
  if (!ParseXmlText(AResponse, document)) return false;
  const pugi::xml_node root = document.document_element();
  if (!ReadChildInt32(root, "RTCD", FResponseCode)) return false;
  // Set before the list is read, so that when RSP_LIST is missing or an item fails, the caller
  // gets false but can still see that the gateway gave a code.
  FHasResponseCode = true;
  return ReadList(root, "RSP_LIST", [this](const pugi::xml_node& AItem) {
    TSendSMSResponseItem item;
    const TChildElements fields(AItem);
    if (!ReadElementInt64(fields.Find("MSGID"), item.MessageId) ||
        !ReadElementText(fields.Find("EID"), item.ExternalId) ||
        !ReadElementText(fields.Find("RESULT"), item.ReturnValue))
      return false;
    // Reached only when all three fields were read. If the third item fails, the first two stay in
    // the list and the third is never added.
    FResponseList.push_back(std::move(item));
    return true;
  });
}

TGetReport::TGetReport() : FVersion(kProtocolVersion) {}

void TGetReport::AddRequest(int64_t AMessageId, std::string AExternalId) {
  // The braces fill TReportRequestItem in its declaration order, ExternalId then MessageId, the
  // reverse of the parameters; reordering the struct's fields means changing this line too.
  FReportRequestList.push_back({std::move(AExternalId), AMessageId});
}

std::string TGetReport::AsString() const {
  TXmlWriter writer("GETREPORT");
  writer.Element("VERSION", FVersion);
  writer.Element("TOKEN", FToken);
  writer.Element("JID", FJobId);
  writer.OpenElement("RPT_LIST");
  for (const TReportRequestItem& request : FReportRequestList) {
    writer.OpenElement("RPT");
    writer.Element("MSGID", std::to_string(request.MessageId));
    writer.Element("EID", request.ExternalId);
    writer.CloseElement();
  }
  return writer.Finish();
}

bool TReportResponse::LoadFromString(const std::string& AResponse) {
  pugi::xml_document document;
  if (!ParseXmlText(AResponse, document)) return false;
  const pugi::xml_node root = document.document_element();
  if (!ReadChildInt32(root, "RTCD", FReportStatus) ||
      !ReadChildText(root, "EXP", FExplanation))
    return false;
  return ReadList(root, "RSP_LIST", [this](const pugi::xml_node& AItem) {
    TReportResponseItem item;
    // SRTY is read as a number into a local because the item holds only a bool; a text that is no
    // integer fails the whole item.
    int32_t retry = 0;
    const TChildElements fields(AItem);
    if (!ReadElementInt64(fields.Find("MSGID"), item.MessageId) ||
        !ReadElementText(fields.Find("EID"), item.ExternalId) ||
        !ReadElementText(fields.Find("ERRMSG"), item.ErrorMessage) ||
        !ReadElementText(fields.Find("ST"), item.Status) ||
        !ReadElementText(fields.Find("SDATE"), item.SentDate) ||
        !ReadElementInt32(fields.Find("SRTY"), retry) ||
        !ReadElementText(fields.Find("ERRCD"), item.ErrorCode))
      return false;
    // Only exactly 1 asks for a retry: 0, 2 and -1 are read without failure and give false.
    item.ShouldRetry = retry == 1;
    FReportResponseItemList.push_back(std::move(item));
    return true;
  });
}

}  // namespace nvq
