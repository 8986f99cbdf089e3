// The gateway's documents: the request texts byte for byte, and recorded answers of every
// shape read by the table below.
#include <gtest/gtest.h>

#include "gateway/xml_documents.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

// Each request test puts this in front of its expected text, so comparing with AsString also pins
// the CRLF after the declaration. The elements that follow are expected on one line, with nothing
// between them.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

TEST(GatewayRequestTest, LoginWithEmptyPasswordWritesEmptyElement) {
  TLogin login;
  login.SetUserName("u");
  // The password was never set, yet PWD still has to appear, as a self-closed element. VERSION is
  // written although the test sets nothing for it.
  EXPECT_EQ(login.AsString(),
            kDeclaration + "<LOGIN><VERSION>1.0</VERSION><USR>u</USR><PWD/></LOGIN>");
}

TEST(GatewayRequestTest, OneToOneSendHasNoTopLevelTextAndNoPlannedDate) {
  // With false each recipient carries its own text, so no MSG element stands between JID and CG.
  TSendSMS send(false);
  send.SetToken("T");
  send.SetJobId("J");
  send.SetCampaignGroup("C");
  // The fourth argument must leave no trace: "ignored" is found nowhere in the expected text.
  send.AddSMSItem("05321112233", "7", "A & B", "ignored");
  // Texts are taken as plain and escaped exactly once. An input that already holds &amp; therefore
  // comes out as &amp;amp;, so a caller must not escape beforehand. Both kinds of quote are
  // escaped too, though this is element text and not an attribute.
  send.AddSMSItem("905321112233", "8", "A &amp; B <'\">", "");
  EXPECT_EQ(send.AsString(),
            kDeclaration +
                "<SENDSMS><VERSION>1.0</VERSION><TOKEN>T</TOKEN><JID>J</JID><CG>C</CG><RCPT_LIST>"
                "<RCPT><TA>05321112233</TA><EID>7</EID><MSG>A &amp; B</MSG></RCPT>"
                "<RCPT><TA>905321112233</TA><EID>8</EID>"
                "<MSG>A &amp;amp; B &lt;&apos;&quot;&gt;</MSG></RCPT></RCPT_LIST></SENDSMS>");
}

TEST(GatewayRequestTest, CharactersXmlForbidsAreLeftOutOfTheDocument) {
  TSendSMS send(false);
  // The literals are split before "b" and "e" because a hex escape swallows every hex digit after
  // it. EF BF BE and EF BF BF are U+FFFE and U+FFFF, which XML 1.0 forbids, so they vanish along
  // with the control characters. U+FFFD (EF BF BD), the tab and the CRLF are allowed and must
  // survive unchanged.
  send.AddSMSItem("0532\x01", "7", "a\x0B" "b\tc\r\nd\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD" "e", "");
  // Values made up only of forbidden characters shrink to nothing. The recipient stays in the list
  // with self-closed elements, so its EID 8 is still sent.
  send.AddSMSItem("\x1F", "8", "\x0C", "");
  EXPECT_EQ(send.AsString(),
            kDeclaration +
                "<SENDSMS><VERSION>1.0</VERSION><TOKEN/><JID/><CG/><RCPT_LIST>"
                "<RCPT><TA>0532</TA><EID>7</EID><MSG>ab\tc\r\nd\xEF\xBF\xBD" "e</MSG></RCPT>"
                "<RCPT><TA/><EID>8</EID><MSG/></RCPT></RCPT_LIST></SENDSMS>");
}

TEST(GatewayRequestTest, OneToNSendCarriesOneTextAndEmptyRecipientTexts) {
  // With true the shared text is written once, as the MSG between JID and CG. A recipient's own
  // text is dropped, but its empty MSG element stays.
  TSendSMS send(true);
  send.SetMessageText("Kampanya");
  send.AddSMSItem("5321112233", "1", "dropped in this mode", "");
  EXPECT_EQ(send.AsString(),
            kDeclaration +
                "<SENDSMS><VERSION>1.0</VERSION><TOKEN/><JID/><MSG>Kampanya</MSG><CG/><RCPT_LIST>"
                "<RCPT><TA>5321112233</TA><EID>1</EID><MSG/></RCPT></RCPT_LIST></SENDSMS>");
}

TEST(GatewayRequestTest, PlannedDateOnlyAfterTheYear2000WithoutFraction) {
  // The rows sit on both sides of the limit: the first second of 2001 is written, the last second
  // of 2000 is not, so the year has to be greater than 2000. The 750 milliseconds are cut off, not
  // rounded: 14:05:09.750 stays 14:05:09.
  const struct {
    DateTime planned;
    std::string element;
  } cases[] = {
      {DateTime::FromParts(2001, 1, 1), "<PDATE>2001-01-01T00:00:00Z</PDATE>"},
      {DateTime::FromParts(2013, 3, 15, 14, 5, 9, 750), "<PDATE>2013-03-15T14:05:09Z</PDATE>"},
      {DateTime::FromParts(2000, 12, 31, 23, 59, 59), ""},
      {DateTime::FromParts(1900, 1, 1), ""},
  };
  for (const auto& c : cases) {
    TSendSMS send(false);
    send.SetPlannedSendingDate(c.planned);
    // Without recipients the list is still written, as an empty element. When there is a planned
    // date, it goes between CG and that list.
    EXPECT_EQ(send.AsString(), kDeclaration + "<SENDSMS><VERSION>1.0</VERSION><TOKEN/><JID/><CG/>" +
                                   c.element + "<RCPT_LIST/></SENDSMS>")
        << c.planned.ToIso();
  }
}

TEST(GatewayRequestTest, ReportRequestListsMessageIdsAndExternalIds) {
  TGetReport report;
  report.SetToken("T");
  report.SetJobId("dev");
  report.AddRequest(123, "7");
  report.AddRequest(-2, "8");
  // This id is above 4294967295, so it comes out whole only if nothing on the way to the text
  // narrows it to 32 bits. The negative id before it is written with its sign, not refused.
  report.AddRequest(5000000001, "9");
  EXPECT_EQ(report.AsString(),
            kDeclaration +
                "<GETREPORT><VERSION>1.0</VERSION><TOKEN>T</TOKEN><JID>dev</JID><RPT_LIST>"
                "<RPT><MSGID>123</MSGID><EID>7</EID></RPT><RPT><MSGID>-2</MSGID><EID>8</EID></RPT>"
                "<RPT><MSGID>5000000001</MSGID><EID>9</EID></RPT></RPT_LIST></GETREPORT>");
}

// One line per object, so a table row states everything that was read.
std::string Summary(const TLoginResult& AResult) {
  return "rtcd=" + std::to_string(AResult.ReturnCode()) + " token=" + AResult.Token() +
         " exp=" + AResult.Explanation();
}

std::string Summary(const TSendSMSResponse& AResponse) {
  std::string text = "rtcd=" + std::to_string(AResponse.ResponseCode()) + " items=";
  // Items are joined in list order, so a table row also fixes the order in which they were read.
  for (const TSendSMSResponseItem& item : AResponse.ResponseList())
    text += "[" + item.ExternalId + ":" + std::to_string(item.MessageId) + ":" + item.ReturnValue + "]";
  return text;
}

std::string Summary(const TReportResponse& AResponse) {
  std::string text = "rtcd=" + std::to_string(AResponse.ReportStatus()) +
                     " exp=" + AResponse.Explanation() + " jid=" + AResponse.JobId() + " items=";
  for (const TReportResponseItem& item : AResponse.ReportResponseItemList())
    text += "[" + item.ExternalId + ":" + std::to_string(item.MessageId) + ":" + item.Status + ":" +
            item.SentDate + ":" + (item.ShouldRetry ? "retry" : "final") + ":" + item.ErrorCode +
            ":" + item.ErrorMessage + "]";
  return text;
}

template <typename TDocument>
std::pair<bool, std::string> Read(const std::string& AText) {
  TDocument document;
  const bool read = document.LoadFromString(AText);
  return {read, Summary(document)};
}

TEST(GatewayAnswerTest, RecordedAnswersReadAsTabled) {
  enum Kind { kLogin, kSend, kReport };
  const struct {
    const char* file;
    Kind kind;
    // What LoadFromString returned, which is about the document's shape and not the gateway's
    // verdict: login_refused.xml has rtcd=-1 and still reads as true.
    bool read;
    std::string summary;
  } cases[] = {
      {"login_ok.xml", kLogin, true, "rtcd=1 token=abc-123 exp=OK"},
      {"login_refused.xml", kLogin, true, "rtcd=-1 token= exp=Kullanıcı adı veya parola hatalı"},
      {"login_without_token.xml", kLogin, false, "rtcd=0 token= exp="},
      {"login_lower_case_names.xml", kLogin, true, "rtcd=2 token=t1 exp="},
      {"login_windows1254_bytes.xml", kLogin, true, "rtcd=1 token=t exp=Giriş başarılı"},
      {"login_windows1254_declared_utf8_text.xml", kLogin, true, "rtcd=1 token=t exp=Giriş başarılı"},
      // The external entity is never resolved: its reference stays text.
      {"login_external_entity.xml", kLogin, true, "rtcd=1 token=&xxe; exp=x"},
      {"login_rtcd_overflow.xml", kLogin, false, "rtcd=0 token=t exp="},
      {"empty.xml", kLogin, false, "rtcd=0 token= exp="},
      {"not_xml.txt", kSend, false, "rtcd=0 items="},
      {"send_two_items.xml", kSend, true, "rtcd=1 items=[7:123:Kabul][8:-2:Numara engelli]"},
      {"send_second_item_lacks_result.xml", kSend, false, "rtcd=1 items=[1:1:a]"},
      {"send_without_rsp_list.xml", kSend, false, "rtcd=1 items="},
      {"send_rtcd_zero_with_items.xml", kSend, true, "rtcd=0 items=[5:5:x]"},
      {"send_msgid_not_a_number.xml", kSend, false, "rtcd=1 items=[1:1:a]"},
      {"send_any_item_names_entities_cdata.xml", kSend, true,
       "rtcd=3 items=[41:0:A &amp; B][42:42:<ok>]"},
      // A comment or split CDATA inside an element does not cut its text; ids beyond 32 bits.
      {"send_split_texts_64bit_ids.xml", kSend, true,
       "rtcd=1 items=[123:5000000001:Kabul edildi][124:-9000000000:Reddedildi]"},
      {"report_split_texts_64bit_ids.xml", kReport, true,
       "rtcd=1 exp=OK jid= items=[77:4294967297:OPN:x:final::]"},
      {"report_three_lines.xml", kReport, true,
       "rtcd=1 exp=OK jid= items=[12:5:PND:2013-03-15 14:05:retry:0:][13:6:opn::final:7:e]"
       "[14:7:::final::]"},
      {"report_without_exp.xml", kReport, false, "rtcd=1 exp= jid= items="},
      {"report_srty_true_drops_rest.xml", kReport, false,
       "rtcd=1 exp= jid= items=[12:5:PND::final::]"},
      {"empty.xml", kReport, false, "rtcd=0 exp= jid= items="},
  };
  for (const auto& c : cases) {
    const std::string path = std::string(NVQ_SOURCE_DIR) + "/tests/data/gateway/" + c.file;
    // A missing file has to stop the test here. Otherwise it might pass for an empty answer, which
    // the rows for empty.xml expect to fail with every field blank.
    ASSERT_TRUE(test::FileExists(path)) << path;
    const std::string text = test::ReadFile(path);
    // All three instantiations return the same pair type, which is what lets one conditional
    // expression choose between them at run time.
    const auto [read, summary] = c.kind == kLogin  ? Read<TLoginResult>(text)
                                 : c.kind == kSend ? Read<TSendSMSResponse>(text)
                                                   : Read<TReportResponse>(text);
    // EXPECT lets the remaining rows run after a mismatch, and the file name tells which row
    // failed.
    EXPECT_EQ(read, c.read) << c.file;
    EXPECT_EQ(summary, c.summary) << c.file;
  }
}

}  // namespace
}  // namespace nvq
