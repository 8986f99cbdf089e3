// The queue sender with a real SQLite queue and the real stand-in gateway on loopback: the
// order and content of requests, slices, send windows, bad rows, and what each kind of failure
// leaves behind (waiting again, or in doubt and never resent).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <thread>

#include "gateway/gateway_error.h"
#include "gateway/sms_gonder.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/business_db.h"
#include "tests/support/queue_db.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;
using test::QueueDatabase;

// How often the stand-in accepted each EID.
std::map<std::string, int> Accepted(const GatewaySimProcess& ASim) {
  std::map<std::string, int> counts;
  for (const test::SimMessage& message : ASim.State().messages) ++counts[message.eid];
  return counts;
}

int SendCalls(const GatewaySimProcess& ASim) {
  int calls = 0;
  for (const test::SimRequest& request : ASim.State().requests)
    calls += request.operation == "SendBulkSMS";
  return calls;
}

bool InDoubt(const test::QueueRow& ARow) {
  return ARow.durum == 2 && ARow.aciklama == std::string(kBelirsizGonderim) && !ARow.raporId;
}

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
  const int64_t done = FQueue.Add("05320000005", "eski", At(9, 0), 3, 1);

  ASSERT_TRUE(Send(sim));

  const test::SimState state = sim.State();
  ASSERT_EQ(state.messages.size(), 2u);  // the refused number is not kept
  EXPECT_EQ(state.messages[0].eid, std::to_string(early));
  EXPECT_EQ(state.messages[1].eid, std::to_string(late));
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
  // The moment the row was handed over is recorded with it.
  EXPECT_EQ(FQueue.Row(early).gondermeTarihi, FClock.Now());
  EXPECT_EQ(FQueue.Row(done).durum, 3);
}

TEST_F(QueueSenderTest, RowsGoOutInSlicesOfPaketBoyutuOneSliceAtATime) {
  GatewaySimProcess sim;
  std::vector<int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(FQueue.Add("0532000000" + std::to_string(i), "m", At(10, i)));
  TGatewaySettings settings = sim.Settings();
  settings.PaketBoyutu = 2;
  ASSERT_TRUE(TSMSGonder(FQueue.Connection(), Account(), settings, FClock).SMSGonder());
  const test::SimState state = sim.State();
  std::vector<size_t> sizes;
  for (const test::SimRequest& request : state.requests)
    if (request.operation == "SendBulkSMS") {
      size_t recipients = 0;
      for (size_t at = request.data.find("<RCPT>"); at != std::string::npos;
           at = request.data.find("<RCPT>", at + 1))
        ++recipients;
      sizes.push_back(recipients);
    }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(state.logins, 3);  // a token serves one call
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).durum, 1);
}

TEST_F(QueueSenderTest, SendWindowsHoldForRowsThatAreNotSendNow) {
  // The clock reads 2024-05-10 12:00.
  const struct {
    const char* name;
    int hemen;
    std::optional<DateTime> start, end;
    int durum;  // after the run: 1 sent, 0 still waiting, 2 window closed
  } cases[] = {
      {"send now, window ahead", 1, At(13, 0), At(14, 0), 1},
      {"send now, window over", 1, At(9, 0), At(9, 0), 1},
      {"window open", 0, At(11, 0), At(13, 0), 1},
      {"window opens at this minute", 0, At(12, 0), At(13, 0), 1},
      {"window not yet open", 0, At(12, 1), At(13, 0), 0},
      {"window closed before sending", 0, At(9, 0), At(11, 59), 2},
      {"no window", 0, std::nullopt, std::nullopt, 1},
  };
  GatewaySimProcess sim;
  std::vector<int64_t> ids;
  for (const auto& c : cases)
    ids.push_back(FQueue.Add("05320000001", c.name, At(8, 0), 0, std::nullopt, c.start, c.end, c.hemen));
  ASSERT_TRUE(Send(sim));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const test::QueueRow row = FQueue.Row(ids[i]);
    EXPECT_EQ(row.durum, cases[i].durum) << cases[i].name;
    if (cases[i].durum == 2) {
      EXPECT_EQ(row.aciklama, std::string(kPencereKapandi)) << cases[i].name;
    }
  }
}

TEST_F(QueueSenderTest, ABadRowNeverBlocksTheQueue) {
  GatewaySimProcess sim;  // refuses any request that is not well-formed XML 1.0
  const int64_t control = FQueue.Add("05320000001", "Ali\x0B Veli\x01 \xEF\xBF\xBF!", At(10, 0));
  const int64_t badText = FQueue.Add("05320000002", "bozuk \xC3( metin", At(10, 1));
  const int64_t badNumber = FQueue.Add("0532\xFF" "0000003", "iyi", At(10, 2));
  const int64_t good = FQueue.Add("05320000004", "iyi", At(10, 3));
  TSMSGonder sender(FQueue.Connection(), Account(), sim.Settings(), FClock);
  ASSERT_TRUE(sender.SMSGonder());

  const test::SimState state = sim.State();
  ASSERT_EQ(state.messages.size(), 2u);
  // Characters XML 1.0 forbids are left out on the wire; the stored text is as it was.
  EXPECT_EQ(state.messages[0].text, "Ali Veli !");
  EXPECT_EQ(FQueue.Connection()
                .Query("SELECT mesaj FROM tbQZNListe WHERE id = " + std::to_string(control))
                .AsString("mesaj"),
            "Ali\x0B Veli\x01 \xEF\xBF\xBF!");
  EXPECT_EQ(FQueue.Row(control).durum, 1);
  EXPECT_EQ(FQueue.Row(good).durum, 1);
  for (const int64_t id : {badText, badNumber}) {
    EXPECT_EQ(FQueue.Row(id).durum, 2);
    EXPECT_EQ(FQueue.Row(id).aciklama, std::string(kGecersizKarakter));
  }
  ASSERT_EQ(sender.Notes().size(), 1u);
  EXPECT_NE(sender.Notes()[0].find("2 mesaj"), std::string::npos) << sender.Notes()[0];
}

// A failure before the send request left (or a refusal of the whole request) leaves the rows
// waiting, and a later run sends them once; any failure after it may have been carried out
// leaves them in doubt, and no later run sends them again.
TEST_F(QueueSenderTest, EachFailureLeavesItsSliceWaitingOrInDoubtAndNothingIsSentTwice) {
  enum Outcome { kFalse, kThrows };
  const struct {
    std::vector<std::string> flags;
    Outcome outcome;
    bool inDoubt;
  } cases[] = {
      {{"--refuse-login"}, kFalse, false},
      {{"--rtcd-zero=SendBulkSMS"}, kFalse, false},
      {{"--http-500=ApiLogin"}, kThrows, false},
      {{"--delay=ApiLogin", "--delay-ms", "2500"}, kThrows, false},
      {{"--malformed=SendBulkSMS"}, kThrows, true},
      {{"--no-result=SendBulkSMS"}, kThrows, true},
      {{"--no-rsp-list=SendBulkSMS"}, kThrows, true},
      {{"--soap-fault=SendBulkSMS"}, kThrows, true},
      {{"--http-500=SendBulkSMS"}, kThrows, true},
      {{"--bad-envelope=SendBulkSMS"}, kThrows, true},
      {{"--delay=SendBulkSMS", "--delay-ms", "2500"}, kThrows, true},
      {{"--huge-answer=SendBulkSMS", "--huge-answer-mb", "3"}, kThrows, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags[0]);
    QueueDatabase queue;
    const int64_t first = queue.Add("05320000001", "bir", At(10, 0));
    const int64_t second = queue.Add("05320000002", "iki", At(10, 1));
    GatewaySimProcess sim(c.flags);
    TGatewaySettings settings = sim.Settings(1);
    settings.YanitSiniri = 1;
    TSMSGonder sender(queue.Connection(), Account(), settings, FClock);
    if (c.outcome == kThrows) {
      try {
        sender.SMSGonder();
        ADD_FAILURE() << "no error";
      } catch (const TGatewayError& error) {
        EXPECT_EQ(error.InDoubt(), c.inDoubt) << error.what();
        if (c.inDoubt) {
          EXPECT_EQ(std::string(error.what()).rfind("2 mesaj belirsiz", 0), 0u) << error.what();
        }
      }
    } else {
      EXPECT_FALSE(sender.SMSGonder());
    }
    for (const test::QueueRow& row : queue.Rows()) {
      if (c.inDoubt) {
        EXPECT_TRUE(InDoubt(row)) << row.durum << " " << row.aciklama.value_or("NULL");
        EXPECT_EQ(row.gondermeTarihi, FClock.Now());
      } else {
        EXPECT_EQ(row.durum, 0);
        EXPECT_FALSE(row.aciklama || row.raporId || row.gondermeTarihi);
      }
    }
    const std::map<std::string, int> before = Accepted(sim);
    sim.Misbehave({});
    for (int run = 2; run <= 3; ++run) EXPECT_TRUE(sender.SMSGonder());
    for (const int64_t id : {first, second}) {
      EXPECT_EQ(queue.Row(id).durum, c.inDoubt ? 2 : 1);
      EXPECT_LE(Accepted(sim)[std::to_string(id)], 1);
    }
    if (c.inDoubt) {
      EXPECT_EQ(Accepted(sim), before);
    }
  }
}

TEST_F(QueueSenderTest, AnInDoubtSliceEndsTheSendingOfTheRun) {
  GatewaySimProcess sim({"--malformed=SendBulkSMS"});
  for (int i = 0; i < 5; ++i) FQueue.Add("0532000000" + std::to_string(i), "m", At(10, i));
  TGatewaySettings settings = sim.Settings();
  settings.PaketBoyutu = 2;
  EXPECT_THROW(TSMSGonder(FQueue.Connection(), Account(), settings, FClock).SMSGonder(), TGatewayError);
  EXPECT_EQ(SendCalls(sim), 1);
  const std::vector<test::QueueRow> rows = FQueue.Rows();
  EXPECT_TRUE(InDoubt(rows[0]) && InDoubt(rows[1]));
  for (size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i].durum, 0);
}

TEST_F(QueueSenderTest, UnreachableGatewayChangesNoRow) {
  GatewaySimProcess sim;
  const TGatewaySettings settings = sim.Settings();
  sim.Stop();
  FQueue.Add("05320000001", "bir", At(10, 0));
  TSMSGonder sender(FQueue.Connection(), Account(), settings, FClock);
  try {
    sender.SMSGonder();
    ADD_FAILURE() << "no error";
  } catch (const TGatewayError& error) {
    EXPECT_EQ(error.Failure(), TGatewayFailure::gfNotSent) << error.what();
  }
  EXPECT_EQ(FQueue.Rows()[0].durum, 0);
}

// Another writer holds the database past the busy wait: first while the intent would be
// written (nothing is sent), then while the accepted answer would be saved (the slice stays
// in doubt and is not sent again once the database is free).
TEST_F(QueueSenderTest, ALockedDatabaseSendsNothingOrLeavesTheSliceInDoubt) {
  const std::string path = FQueue.Folder() + "/isletme.db";
  auto holdLock = [&](std::chrono::milliseconds AAfter, std::chrono::milliseconds AFor) {
    return std::thread([=] {
      std::this_thread::sleep_for(AAfter);
      sqlite3* other = nullptr;
      sqlite3_open(path.c_str(), &other);
      sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      std::this_thread::sleep_for(AFor);
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    });
  };
  const int64_t id = FQueue.Add("05320000001", "bir", At(10, 0));
  {
    GatewaySimProcess sim;
    std::thread locker = holdLock(std::chrono::milliseconds(0), std::chrono::milliseconds(7000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    try {
      Send(sim);
      ADD_FAILURE() << "no error";
    } catch (const db::DatabaseError& error) {
      EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
    }
    locker.join();
    EXPECT_EQ(SendCalls(sim), 0);
    EXPECT_EQ(FQueue.Row(id).durum, 0);
  }
  GatewaySimProcess sim({"--delay=SendBulkSMS", "--delay-ms", "1000"});
  std::thread locker = holdLock(std::chrono::milliseconds(500), std::chrono::milliseconds(7000));
  try {
    Send(sim);
    ADD_FAILURE() << "no error";
  } catch (const db::DatabaseError& error) {
    EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
    EXPECT_EQ(std::string(error.what()).rfind("1 mesaj belirsiz", 0), 0u) << error.what();
  }
  locker.join();
  EXPECT_TRUE(InDoubt(FQueue.Row(id)));
  sim.Misbehave({});
  EXPECT_TRUE(Send(sim));
  EXPECT_EQ(Accepted(sim)[std::to_string(id)], 1);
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

TEST_F(QueueSenderTest, NonNumericExternalIdIsToldAfterEveryOtherRowIsSaved) {
  GatewaySimProcess sim({"--bad-eid=SendBulkSMS"});
  const int64_t first = FQueue.Add("05320000001", "bir", At(10, 0));
  const int64_t second = FQueue.Add("05320000002", "iki", At(10, 1));
  TSMSGonder sender(FQueue.Connection(), Account(), sim.Settings(), FClock);
  EXPECT_TRUE(sender.SMSGonder());
  ASSERT_EQ(sender.Notes().size(), 1u);
  EXPECT_NE(sender.Notes()[0].find("'x-1'"), std::string::npos) << sender.Notes()[0];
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
