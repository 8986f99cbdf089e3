// The queue sender with a real SQLite queue and the real stand-in gateway on loopback.
#include <gtest/gtest.h>

#include "gateway/gateway_error.h"
#include "gateway/sms_gonder.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/business_db.h"
#include "tests/support/queue_db.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;
using test::QueueDatabase;

DateTime At(int AHour, int AMinute) { return DateTime::FromParts(2024, 5, 10, AHour, AMinute); }

TSMSAyarlari Account() {
  TSMSAyarlari account;
  account.KullaniciAdi = "magaza";
  account.Parola = "parola";
  account.KanalKodu = "KANAL1";
  account.Developer = "DEV7";
  return account;
}

class QueueSenderTest : public ::testing::Test {
 protected:
  bool Send(const GatewaySimProcess& ASim, int ATimeout = 10) {
    TSMSGonder sender(FQueue.Connection(), Account(), ASim.Settings(ATimeout), FClock);
    return sender.SMSGonder();
  }

  QueueDatabase FQueue;
  FixedClock FClock{DateTime::FromParts(2024, 5, 10, 12, 0, 0)};
};

TEST_F(QueueSenderTest, EmptyQueueContactsNoGateway) {
  GatewaySimProcess sim;
  FQueue.Add("05320000001", "gönderildi", At(9, 0), 1, 5);
  EXPECT_TRUE(Send(sim));
  EXPECT_TRUE(sim.State().requests.empty());
}

TEST_F(QueueSenderTest, SendsEveryWaitingRowInRecordOrderAndSavesTheAnswers) {
  GatewaySimProcess sim({"--refuse-number", "05320000003"});
  const int64_t late = FQueue.Add("05320000001", "A &amp; B", At(10, 2));
  const int64_t early = FQueue.Add("05320000002", "ilk", At(10, 0));
  const int64_t refused = FQueue.Add("05320000003", "orta", At(10, 1));
  const int64_t windowed =
      FQueue.Add("05320000004", "gelecek hafta", At(10, 3), 0, std::nullopt, At(10, 0).AddDays(7));
  const int64_t done = FQueue.Add("05320000005", "eski", At(9, 0), 3, 1);

  ASSERT_TRUE(Send(sim));

  const test::SimState state = sim.State();
  ASSERT_EQ(state.messages.size(), 3u);  // the refused number is not kept
  EXPECT_EQ(state.messages[0].eid, std::to_string(early));
  EXPECT_EQ(state.messages[1].eid, std::to_string(late));
  EXPECT_EQ(state.messages[2].eid, std::to_string(windowed));
  // The queue holds entity text; it reaches the gateway as that text, not as "&".
  EXPECT_EQ(state.messages[1].text, "A &amp; B");
  for (const test::SimMessage& message : state.messages) {
    EXPECT_EQ(message.user, "magaza");
    EXPECT_EQ(message.jid, "DEV7");
    EXPECT_EQ(message.cg, "KANAL1");
    EXPECT_EQ(message.pdate, "");
  }
  const std::string& request = state.requests[1].data;
  auto at = [&](int64_t AId) { return request.find("<EID>" + std::to_string(AId) + "</EID>"); };
  EXPECT_LT(at(early), at(refused));
  EXPECT_LT(at(refused), at(late));
  EXPECT_EQ(at(done), std::string::npos);

  EXPECT_EQ(FQueue.Row(early).durum, 1);
  EXPECT_EQ(FQueue.Row(early).raporId, state.messages[0].msgid);
  EXPECT_EQ(FQueue.Row(early).aciklama, "Mesaj kabul edildi");
  EXPECT_EQ(FQueue.Row(refused).durum, 2);
  EXPECT_EQ(FQueue.Row(refused).raporId, -1);
  EXPECT_EQ(FQueue.Row(refused).aciklama, "Numara engelli");
  EXPECT_EQ(FQueue.Row(windowed).durum, 1);
  EXPECT_EQ(FQueue.Row(done).durum, 3);
}

TEST_F(QueueSenderTest, FailedSendsChangeNoRowAndTheNextRunSendsThem) {
  const struct {
    std::vector<std::string> flags;
    bool raises;
  } cases[] = {
      {{"--refuse-login"}, false},
      {{"--rtcd-zero=SendBulkSMS"}, false},
      {{"--malformed=SendBulkSMS"}, false},
      {{"--no-result=SendBulkSMS"}, false},
      {{"--soap-fault=SendBulkSMS"}, true},
      {{"--http-500=ApiLogin"}, true},
      {{"--bad-envelope=SendBulkSMS"}, true},
      {{"--delay=SendBulkSMS", "--delay-ms", "2500"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags[0]);
    QueueDatabase queue;
    const int64_t first = queue.Add("05320000001", "bir", At(10, 0));
    const int64_t second = queue.Add("05320000002", "iki", At(10, 1));
    GatewaySimProcess sim(c.flags);
    TSMSGonder sender(queue.Connection(), Account(), sim.Settings(1), FClock);
    if (c.raises)
      EXPECT_THROW(sender.SMSGonder(), TGatewayError);
    else
      EXPECT_FALSE(sender.SMSGonder());
    for (const test::QueueRow& row : queue.Rows()) {
      EXPECT_EQ(row.durum, 0);
      EXPECT_FALSE(row.raporId.has_value());
    }
    sim.Misbehave({});
    EXPECT_TRUE(sender.SMSGonder());
    EXPECT_EQ(queue.Row(first).durum, 1);
    EXPECT_EQ(queue.Row(second).durum, 1);
  }
}

TEST_F(QueueSenderTest, UnreachableGatewayChangesNoRow) {
  GatewaySimProcess sim;
  const TGatewaySettings settings = sim.Settings();
  sim.Stop();
  FQueue.Add("05320000001", "bir", At(10, 0));
  TSMSGonder sender(FQueue.Connection(), Account(), settings, FClock);
  EXPECT_THROW(sender.SMSGonder(), TGatewayError);
  EXPECT_EQ(FQueue.Rows()[0].durum, 0);
}

TEST_F(QueueSenderTest, AnswerWithoutItemListLeavesRowsWaiting) {
  GatewaySimProcess sim({"--no-rsp-list=SendBulkSMS"});
  FQueue.Add("05320000001", "bir", At(10, 0));
  EXPECT_TRUE(Send(sim));  // accepted, but nothing says which row got which id
  EXPECT_EQ(FQueue.Rows()[0].durum, 0);
}

TEST_F(QueueSenderTest, OddAnswerItemsTouchOnlyTheirOwnRows) {
  // An extra item for a row that was not sent: it exists, is refused, and must stay so.
  FQueue.Add("05320000009", "başka", At(8, 0), 2, -1);
  test::RunSql(FQueue.Folder() + "/isletme.db",
               "UPDATE tbQZNListe SET id = 999999999 WHERE durum = 2");
  const int64_t first = FQueue.Add("05320000001", "bir", At(10, 0));
  const int64_t second = FQueue.Add("05320000002", "iki", At(10, 1));
  GatewaySimProcess sim({"--duplicate-eid=SendBulkSMS", "--unknown-eid=SendBulkSMS"});
  ASSERT_TRUE(Send(sim));
  EXPECT_EQ(FQueue.Row(999999999).durum, 2);
  EXPECT_EQ(FQueue.Row(999999999).raporId, -1);
  // The later of two items for the same row wins.
  EXPECT_EQ(FQueue.Row(first).aciklama, "Mesaj yeniden kabul edildi");
  EXPECT_EQ(FQueue.Row(second).durum, 1);
  EXPECT_EQ(FQueue.Rows().size(), 3u);
}

TEST_F(QueueSenderTest, NonNumericExternalIdIsAnErrorAfterEveryOtherRowIsSaved) {
  GatewaySimProcess sim({"--bad-eid=SendBulkSMS"});
  const int64_t first = FQueue.Add("05320000001", "bir", At(10, 0));
  const int64_t second = FQueue.Add("05320000002", "iki", At(10, 1));
  try {
    Send(sim);
    ADD_FAILURE() << "no error";
  } catch (const TGatewayError& error) {
    EXPECT_NE(std::string(error.what()).find("'x-1'"), std::string::npos) << error.what();
  }
  // The gateway accepted both: leaving them waiting would send them twice.
  EXPECT_EQ(FQueue.Row(first).durum, 1);
  EXPECT_EQ(FQueue.Row(second).durum, 1);
}

TEST_F(QueueSenderTest, ItemListIsQueuedThenSentWithTheLastPlannedDate) {
  GatewaySimProcess sim({"--refuse-number", "05320000002"});
  TSMSItem now;
  now.MesajGrubu = TMesajGrubu::mgHarici;
  now.GSM = "05320000001";
  now.Mesaj = "hemen";
  now.KayitTarihi = At(11, 0);
  TSMSItem later = now;
  later.GSM = "05320000002";
  later.Mesaj = "sonra";
  later.HemenGonder = false;
  later.GondermeBaslangic = DateTime::FromParts(2030, 5, 6, 7, 8, 9, 500);
  TSMSGonder sender(FQueue.Connection(), Account(), sim.Settings(), FClock);
  int toplam = -1, basarili = -1, basarisiz = -1;
  ASSERT_TRUE(sender.SMSItemListesiGonder({now, later}, false, toplam, basarili, basarisiz));
  EXPECT_EQ(toplam, 2);
  EXPECT_EQ(basarili, 1);
  EXPECT_EQ(basarisiz, 1);

  const db::ResultSet rows = FQueue.Connection().Query(
      "SELECT * FROM tbQZNListe ORDER BY id");
  ASSERT_EQ(rows.RowCount(), 2u);
  db::ResultSet set = rows;
  EXPECT_EQ(set.AsInteger("mesaj_grubu"), 1);
  EXPECT_EQ(set.AsInteger("hemen_gonder"), 1);
  EXPECT_TRUE(set.IsNull("gonderme_baslangic"));
  EXPECT_EQ(set.AsDateTime("kayit_tarihi"), At(11, 0));
  EXPECT_EQ(set.AsDateTime("gonderme_tarihi"), FClock.Now());
  EXPECT_EQ(set.AsInteger("durum"), 1);
  set.Next();
  EXPECT_EQ(set.AsInteger("hemen_gonder"), 0);
  EXPECT_EQ(set.AsDateTime("gonderme_baslangic"), later.GondermeBaslangic);
  EXPECT_EQ(set.AsInteger("durum"), 2);
  EXPECT_EQ(sim.State().messages.at(0).pdate, "2030-05-06T07:08:09Z");
}

TEST_F(QueueSenderTest, ItemListRefusedLoginKeepsRowsWaitingAndCountsNothing) {
  GatewaySimProcess sim({"--refuse-login"});
  TSMSItem item;
  item.GSM = "05320000001";
  item.Mesaj = "bir";
  TSMSGonder sender(FQueue.Connection(), Account(), sim.Settings(), FClock);
  int toplam = -1, basarili = -1, basarisiz = -1;
  EXPECT_FALSE(sender.SMSItemListesiGonder({item, item}, false, toplam, basarili, basarisiz));
  EXPECT_EQ(toplam + basarili + basarisiz, 0);
  ASSERT_EQ(FQueue.Rows().size(), 2u);
  EXPECT_EQ(FQueue.Rows()[1].durum, 0);
}

TEST_F(QueueSenderTest, OneTextForAllNeedsItemsThatSayTheSame) {
  GatewaySimProcess sim;
  TSMSItem item;
  item.GSM = "05320000001";
  item.Mesaj = "kampanya";
  TSMSItem other = item;
  other.GSM = "05320000002";
  TSMSGonder sender(FQueue.Connection(), Account(), sim.Settings(), FClock);
  int toplam = 0, basarili = 0, basarisiz = 0;
  ASSERT_TRUE(sender.SMSItemListesiGonder({item, other}, true, toplam, basarili, basarisiz));
  for (const test::SimMessage& message : sim.State().messages) EXPECT_EQ(message.text, "kampanya");

  other.Mesaj = "başka";
  EXPECT_THROW(sender.SMSItemListesiGonder({item, other}, true, toplam, basarili, basarisiz),
               std::runtime_error);
  EXPECT_EQ(FQueue.Rows().size(), 2u);
}

}  // namespace
}  // namespace nvq
