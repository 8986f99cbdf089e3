// The delivery report collector with a real SQLite queue and the stand-in gateway, in-process
// (one case goes through the real HTTP stack): rows are sent through the queue sender first,
// so the stand-in knows their message ids.
#include <gtest/gtest.h>

#include "db/sqlite_dialect.h"
#include "gateway/gateway_error.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/business_db.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/queue_db.h"
#include "tests/support/sim_transport.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;
using test::QueueDatabase;
using test::TInProcessGateway;

// The Developer value is the one the requests carry in their JID element, which a test below looks
// for.
TSMSAyarlari Account() {
  TSMSAyarlari account;
  account.KullaniciAdi = "magaza";
  account.Parola = "parola";
  account.Developer = "DEV7";
  return account;
}

// Tests share no rows, as each has its own queue database. The usual path is SendRows, which puts
// rows into state 1 with a message id, and then Collect, which asks for their reports.
class ReportCollectorTest : public ::testing::Test {
 protected:
  // Queues ACount rows and sends them through the stand-in; returns their ids.
  std::vector<int64_t> SendRows(ApiServiceSoap& AGateway, int ACount) {
    std::vector<int64_t> ids;
    // Gives numbers from 05320000000 upwards and times one second apart, so both the rows and
    // their order are distinct. The times lie before the fixed clock's 12:00, so the rows are due.
    for (int i = 0; i < ACount; ++i)
      ids.push_back(FQueue.Add(std::to_string(5320000000LL + i).insert(0, "0"), "mesaj",
                               DateTime::FromParts(2024, 5, 10, 10, 0).AddSeconds(i)));
    TSMSGonder sender(FQueue.Connection(), Account(), AGateway, 1000, FClock);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(sender.SMSGonder());
    return ids;
  }
  std::vector<int64_t> SendRows(TInProcessGateway& AGateway, int ACount) {
    return SendRows(*AGateway.Client, ACount);
  }
  // A new collector for each call, so nothing but the database carries over from one run to the
  // next.
  bool Collect(ApiServiceSoap& AGateway, int APaketBoyutu = 1000) {
    return TSMSRapor(FQueue.Connection(), Account(), AGateway, APaketBoyutu).RaporGetir();
  }
  bool Collect(TInProcessGateway& AGateway) { return Collect(*AGateway.Client); }

  QueueDatabase FQueue;
  FixedClock FClock{DateTime::FromParts(2024, 5, 10, 12, 0)};
};

// The row is queued but not sent, so there is nothing to ask about. The run counts as a success,
// and not even a login goes out.
TEST_F(ReportCollectorTest, NoSentRowContactsNoGateway) {
  TInProcessGateway gateway;
  FQueue.Add("05320000001", "bekliyor", DateTime::FromParts(2024, 5, 10, 10, 0));
  EXPECT_TRUE(Collect(gateway));
  EXPECT_TRUE(gateway.Sim.State().requests.empty());
}

// A slice seeks to its place among the sent rows alone: the rows reported long ago, most of the
// table, are never read again.
TEST_F(ReportCollectorTest, EverySliceSeeksInTheIndexOfTheSentRows) {
  // The plan is asked for the very statement the collector runs, with 7 as the id after which the
  // slice continues.
  const std::string plan = FQueue.QueryPlan(TSMSRapor::SentRowsSlice(db::SqliteDialect(), 1000),
                                            {{"sonraki", int64_t{7}}});
  EXPECT_NE(plan.find("SEARCH tbQZNListe USING INDEX IX_tbQZNListe_gonderilen (id>?)"),
            std::string::npos)
      << plan;
  // A temporary B-tree would mean that SQLite sorts the rows itself; the index has to deliver them
  // in id order.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// The codes come in turn, so each text's rows lie scattered and span several saving statements.
TEST_F(ReportCollectorTest, ReportedRowsGetStateThreeAndTheStatusText) {
  TInProcessGateway gateway({"--report-codes", "PND,opn,XYZ,,EXP,jnk"});
  const std::vector<int64_t> ids = SendRows(gateway, 6 * 40 + 5);
  ASSERT_TRUE(Collect(gateway));
  // In the order of the codes above. An unknown code is final too and is quoted in the text, with
  // nothing after the colon when it is empty. The leading blank in the text for EXP is part of
  // what is stored.
  const std::string expected[] = {
      "Henüz raporu oluşmadı.",
      "İletildi.",
      "NVQ kodu bilinmiyor: XYZ",
      "NVQ kodu bilinmiyor: ",
      " Sistem kaynaklı sebeplerden zaman aşımına uğradı.",
      "Önemsiz e-posta mesajı",
  };
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(FQueue.Row(ids[i]).durum, 3) << i;
    EXPECT_EQ(FQueue.Row(ids[i]).aciklama, expected[i % 6]) << i;
  }
  const test::SimState state = gateway.Sim.State();
  EXPECT_NE(state.requests.back().data.find("<JID>DEV7</JID>"), std::string::npos);
  // Reported rows are final: the next run asks about nothing.
  EXPECT_TRUE(Collect(gateway));
  // The count is unchanged, so the second run did not contact the gateway at all.
  EXPECT_EQ(gateway.Sim.State().requests.size(), state.requests.size());
}

TEST_F(ReportCollectorTest, ReportsAreAskedInSlicesWithMessageIdsBeyond32Bits) {
  // The first id is above 4294967296, so one cut to 32 bits would not match in the queue or in the
  // request.
  TInProcessGateway gateway({"--first-message-id", "5000000000"});
  const std::vector<int64_t> ids = SendRows(gateway, 5);
  EXPECT_EQ(FQueue.Row(ids[4]).raporId, 5000000004);
  // Five rows in slices of two make requests for 2, 2 and 1 rows, which is the 3 counted below.
  ASSERT_TRUE(Collect(*gateway.Client, 2));
  int reports = 0;
  for (const test::SimRequest& request : gateway.Sim.State().requests) {
    // The list also holds the requests made while sending.
    if (request.operation != "Report") continue;
    ++reports;
    if (reports == 1) {
      EXPECT_NE(request.data.find("<MSGID>5000000000</MSGID>"), std::string::npos);
    }
  }
  EXPECT_EQ(reports, 3);
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).aciklama, "İletildi.");
}

TEST_F(ReportCollectorTest, RowsLeftOutOfTheAnswerStayForTheNextRun) {
  // The first answer says nothing about the rows, which is no failure: they stay in state 1 with
  // their old text, and the second run picks them up.
  TInProcessGateway gateway({"--report-delay", "1"});
  const std::vector<int64_t> ids = SendRows(gateway, 2);
  EXPECT_TRUE(Collect(gateway));
  for (const int64_t id : ids) {
    EXPECT_EQ(FQueue.Row(id).durum, 1);
    EXPECT_EQ(FQueue.Row(id).aciklama, "Mesaj kabul edildi");
  }
  EXPECT_TRUE(Collect(gateway));
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).aciklama, "İletildi.");
}

// An answer that arrives but refuses or cannot be read gives false, while a failed call raises
// TGatewayError. An answer without an item list counts as answered and gives true. In each case
// the row stays as it was.
TEST_F(ReportCollectorTest, FailedReportsChangeNoRowAndTheNextRunCollects) {
  enum Outcome { kFalse, kTrue, kThrows };
  const struct {
    const char* name;
    std::vector<std::string> flags;
    test::TInterceptingTransport::THandler handler;
    Outcome outcome;
  } cases[] = {
      {"login refused", {"--refuse-login"}, nullptr, kFalse},
      {"not answered", {"--rtcd-zero=Report"}, nullptr, kFalse},
      {"unreadable answer", {"--malformed=Report"}, nullptr, kFalse},
      {"no result element", {"--no-result=Report"}, nullptr, kFalse},
      {"no item list", {"--no-rsp-list=Report"}, nullptr, kTrue},  // answered, no lines to write
      {"SOAP fault", {"--soap-fault=Report"}, nullptr, kThrows},
      {"HTTP 500", {"--http-500=Report"}, nullptr, kThrows},
      {"no envelope", {"--bad-envelope=Report"}, nullptr, kThrows},
      {"answer late", {},
       test::LoseAnswer("Report", "Ağ geçidi bağlantı hatası (HTTP POST): Operation timed out"),
       kThrows},
      {"never sent", {}, test::NeverSent("Report"), kThrows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own queue and gateway, so a row finished in one case cannot be counted in
    // the next.
    QueueDatabase queue;
    TInProcessGateway gateway;
    const int64_t id = queue.Add("05320000001", "bir", DateTime::FromParts(2024, 5, 10, 10, 0));
    ASSERT_TRUE(TSMSGonder(queue.Connection(), Account(), *gateway.Client, 1000, FClock).SMSGonder());
    // Set only after the row has been sent, so that the fault meets the collector and not the
    // sender.
    gateway.Sim.Misbehave(c.flags);
    gateway.Wire.OnCall = c.handler;
    TSMSRapor collector(queue.Connection(), Account(), *gateway.Client, 1000);
    if (c.outcome == kThrows)
      EXPECT_THROW(collector.RaporGetir(), TGatewayError);
    else
      EXPECT_EQ(collector.RaporGetir(), c.outcome == kTrue);
    EXPECT_EQ(queue.Row(id).durum, 1);
    EXPECT_EQ(queue.Row(id).aciklama, "Mesaj kabul edildi");
    gateway.Sim.Misbehave({});
    gateway.Wire.OnCall = nullptr;
    // The same collector object is used again, so a failed run must leave nothing in it that
    // blocks the next one.
    EXPECT_TRUE(collector.RaporGetir());
    EXPECT_EQ(queue.Row(id).durum, 3);
  }
}

TEST_F(ReportCollectorTest, OddReportLinesTouchOnlyTheirOwnRows) {
  TInProcessGateway gateway({"--duplicate-eid=Report", "--unknown-eid=Report"});
  const std::vector<int64_t> ids = SendRows(gateway, 2);
  // A row outside the batch whose id an extra line names: it is refused and must stay so.
  const int64_t other = FQueue.Add("05320000009", "başka", DateTime::FromParts(2024, 5, 10, 8, 0), 2, -1);
  test::RunSql(FQueue.Folder() + "/isletme.db",
               "UPDATE tbQZNListe SET id = 999999999 WHERE id = " + std::to_string(other));
  ASSERT_TRUE(Collect(gateway));
  // The later of two lines for the same row wins.
  for (const int64_t id : ids)
    EXPECT_EQ(FQueue.Row(id).aciklama, "Uzun zamandır bilgi alınmadığı için rapor durumu bilinmiyor.");
  EXPECT_EQ(FQueue.Row(999999999).durum, 2);
  EXPECT_FALSE(FQueue.Row(999999999).aciklama.has_value());
}

TEST_F(ReportCollectorTest, NonNumericExternalIdIsAnErrorAfterEveryOtherRowIsSaved) {
  TInProcessGateway gateway({"--bad-eid=Report"});
  const std::vector<int64_t> ids = SendRows(gateway, 2);
  // The bad line raises only after the good ones are stored, so both rows are final although the
  // call ends in an exception.
  EXPECT_THROW(Collect(gateway), TGatewayError);
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).durum, 3);
}

// A row another runner saved its report for while this one's request was out keeps that
// report: the final state is written only over state 1.
TEST_F(ReportCollectorTest, AReportSavedByAnotherRunnerIsNotOverwritten) {
  TInProcessGateway gateway({"--report-codes", "HBN"});
  const std::vector<int64_t> ids = SendRows(gateway, 2);
  // Runs once the report call has been answered but before the collector saves it, which is the
  // moment when another runner can get in between.
  gateway.Wire.OnCall = test::AfterCall("Report", [&] {
    test::RunSql(FQueue.Folder() + "/isletme.db",
                 "UPDATE tbQZNListe SET durum = 3, aciklama = 'İletildi.' WHERE id = " +
                     std::to_string(ids[0]));
  });
  ASSERT_TRUE(Collect(gateway));
  EXPECT_EQ(FQueue.Row(ids[0]).aciklama, "İletildi.");
  EXPECT_EQ(FQueue.Row(ids[1]).durum, 3);
  // Shows that the gateway's text for HBN is a different one. Without this, the first row would
  // look right even if it had been overwritten.
  EXPECT_NE(FQueue.Row(ids[1]).aciklama, "İletildi.");
}

TEST_F(ReportCollectorTest, UnreachableGatewayChangesNoRow) {
  // Uses the separate gateway process and a real connection, so stopping it gives a true
  // connection failure. The row is sent first, as otherwise there would be no report to ask for.
  GatewaySimProcess sim;
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  const int64_t id = SendRows(*client, 1)[0];
  sim.Stop();
  EXPECT_THROW(Collect(*client), TGatewayError);
  EXPECT_EQ(FQueue.Row(id).durum, 1);
}

}  // namespace
}  // namespace nvq
