// The delivery report collector with a real SQLite queue and the real stand-in gateway: rows
// are sent through the queue sender first, so the stand-in knows their message ids.
#include <gtest/gtest.h>

#include "gateway/gateway_error.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/business_db.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/queue_db.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;
using test::QueueDatabase;

TSMSAyarlari Account() {
  TSMSAyarlari account;
  account.KullaniciAdi = "magaza";
  account.Parola = "parola";
  account.Developer = "DEV7";
  return account;
}

class ReportCollectorTest : public ::testing::Test {
 protected:
  // Queues ACount rows and sends them through the stand-in; returns their ids.
  std::vector<int64_t> SendRows(const GatewaySimProcess& ASim, int ACount) {
    std::vector<int64_t> ids;
    for (int i = 0; i < ACount; ++i)
      ids.push_back(FQueue.Add("0532000000" + std::to_string(i), "mesaj",
                               DateTime::FromParts(2024, 5, 10, 10, i)));
    TSMSGonder sender(FQueue.Connection(), Account(), ASim.Settings(), FClock);
    EXPECT_TRUE(sender.SMSGonder());
    return ids;
  }
  bool Collect(const GatewaySimProcess& ASim, int ATimeout = 10) {
    TSMSRapor collector(FQueue.Connection(), Account(), ASim.Settings(ATimeout));
    return collector.RaporGetir();
  }

  QueueDatabase FQueue;
  FixedClock FClock{DateTime::FromParts(2024, 5, 10, 12, 0)};
};

TEST_F(ReportCollectorTest, NoSentRowContactsNoGateway) {
  GatewaySimProcess sim;
  FQueue.Add("05320000001", "bekliyor", DateTime::FromParts(2024, 5, 10, 10, 0));
  EXPECT_TRUE(Collect(sim));
  EXPECT_TRUE(sim.State().requests.empty());
}

TEST_F(ReportCollectorTest, ReportedRowsGetStateThreeAndTheStatusText) {
  GatewaySimProcess sim({"--report-codes", "PND,opn,XYZ,,EXP,jnk"});
  const std::vector<int64_t> ids = SendRows(sim, 6);
  ASSERT_TRUE(Collect(sim));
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
    EXPECT_EQ(FQueue.Row(ids[i]).aciklama, expected[i]) << i;
  }
  const test::SimState state = sim.State();
  EXPECT_NE(state.requests.back().data.find("<JID>DEV7</JID>"), std::string::npos);
  // Reported rows are final: the next run asks about nothing.
  EXPECT_TRUE(Collect(sim));
  EXPECT_EQ(sim.State().requests.size(), state.requests.size());
}

TEST_F(ReportCollectorTest, ReportsAreAskedInSlicesWithMessageIdsBeyond32Bits) {
  GatewaySimProcess sim({"--first-message-id", "5000000000"});
  const std::vector<int64_t> ids = SendRows(sim, 5);
  EXPECT_EQ(FQueue.Row(ids[4]).raporId, 5000000004);
  TGatewaySettings settings = sim.Settings();
  settings.PaketBoyutu = 2;
  ASSERT_TRUE(TSMSRapor(FQueue.Connection(), Account(), settings).RaporGetir());
  int reports = 0;
  for (const test::SimRequest& request : sim.State().requests) {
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
  GatewaySimProcess sim({"--report-delay", "1"});
  const std::vector<int64_t> ids = SendRows(sim, 2);
  EXPECT_TRUE(Collect(sim));
  for (const int64_t id : ids) {
    EXPECT_EQ(FQueue.Row(id).durum, 1);
    EXPECT_EQ(FQueue.Row(id).aciklama, "Mesaj kabul edildi");
  }
  EXPECT_TRUE(Collect(sim));
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).aciklama, "İletildi.");
}

TEST_F(ReportCollectorTest, FailedReportsChangeNoRowAndTheNextRunCollects) {
  enum Outcome { kFalse, kTrue, kThrows };
  const struct {
    const char* flag;
    Outcome outcome;
  } cases[] = {
      {"--refuse-login", kFalse},
      {"--rtcd-zero=Report", kFalse},
      {"--malformed=Report", kFalse},
      {"--no-result=Report", kFalse},
      {"--no-rsp-list=Report", kTrue},  // answered, with no lines to write
      {"--soap-fault=Report", kThrows},
      {"--http-500=Report", kThrows},
      {"--bad-envelope=Report", kThrows},
      {"--delay=Report", kThrows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    QueueDatabase queue;
    GatewaySimProcess sim({"--delay-ms", "2500"});
    const int64_t id = queue.Add("05320000001", "bir", DateTime::FromParts(2024, 5, 10, 10, 0));
    ASSERT_TRUE(TSMSGonder(queue.Connection(), Account(), sim.Settings(), FClock).SMSGonder());
    sim.Misbehave({c.flag});
    TSMSRapor collector(queue.Connection(), Account(), sim.Settings(1));
    if (c.outcome == kThrows)
      EXPECT_THROW(collector.RaporGetir(), TGatewayError);
    else
      EXPECT_EQ(collector.RaporGetir(), c.outcome == kTrue);
    EXPECT_EQ(queue.Row(id).durum, 1);
    EXPECT_EQ(queue.Row(id).aciklama, "Mesaj kabul edildi");
    sim.Misbehave({});
    EXPECT_TRUE(collector.RaporGetir());
    EXPECT_EQ(queue.Row(id).durum, 3);
  }
}

TEST_F(ReportCollectorTest, OddReportLinesTouchOnlyTheirOwnRows) {
  GatewaySimProcess sim({"--duplicate-eid=Report", "--unknown-eid=Report"});
  const std::vector<int64_t> ids = SendRows(sim, 2);
  // A row outside the batch whose id an extra line names: it is refused and must stay so.
  const int64_t other = FQueue.Add("05320000009", "başka", DateTime::FromParts(2024, 5, 10, 8, 0), 2, -1);
  test::RunSql(FQueue.Folder() + "/isletme.db",
               "UPDATE tbQZNListe SET id = 999999999 WHERE id = " + std::to_string(other));
  ASSERT_TRUE(Collect(sim));
  // The later of two lines for the same row wins.
  for (const int64_t id : ids)
    EXPECT_EQ(FQueue.Row(id).aciklama, "Uzun zamandır bilgi alınmadığı için rapor durumu bilinmiyor.");
  EXPECT_EQ(FQueue.Row(999999999).durum, 2);
  EXPECT_FALSE(FQueue.Row(999999999).aciklama.has_value());
}

TEST_F(ReportCollectorTest, NonNumericExternalIdIsAnErrorAfterEveryOtherRowIsSaved) {
  GatewaySimProcess sim({"--bad-eid=Report"});
  const std::vector<int64_t> ids = SendRows(sim, 2);
  EXPECT_THROW(Collect(sim), TGatewayError);
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).durum, 3);
}

TEST_F(ReportCollectorTest, UnreachableGatewayChangesNoRow) {
  GatewaySimProcess sim;
  const int64_t id = SendRows(sim, 1)[0];
  sim.Stop();
  EXPECT_THROW(Collect(sim), TGatewayError);
  EXPECT_EQ(FQueue.Row(id).durum, 1);
}

}  // namespace
}  // namespace nvq
