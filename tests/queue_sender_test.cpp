// The queue sender with a real SQLite queue: the order and content of requests, slices, send
// windows, bad rows, what each kind of failure leaves behind (waiting again, or in doubt and
// never resent), and rows another runner holds. Most cases talk to the stand-in in-process,
// where a test can lose or refuse a chosen call; the last ones go through the real HTTP stack
// to nvq-gateway-sim on loopback.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <thread>

#include "db/sqlite_connection.h"
#include "db/sqlite_dialect.h"
#include "gateway/gateway_error.h"
#include "gateway/sms_gonder.h"
#include "tests/support/business_db.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/queue_db.h"
#include "tests/support/sim_transport.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;
using test::QueueDatabase;
using test::TInProcessGateway;

// How often the stand-in accepted each EID.
std::map<std::string, int> Accepted(const test::SimState& AState) {
  std::map<std::string, int> counts;
  for (const test::SimMessage& message : AState.messages) ++counts[message.eid];
  return counts;
}

int SendCalls(const test::SimState& AState) {
  int calls = 0;
  for (const test::SimRequest& request : AState.requests) calls += request.operation == "SendBulkSMS";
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

// Holds the write lock of a SQLite file from another connection until released.
class TWriteLock {
 public:
  explicit TWriteLock(const std::string& APath) {
    sqlite3_open(APath.c_str(), &FDb);
    if (sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error("no write lock");
  }
  ~TWriteLock() { Release(); }
  void Release() {
    if (!FDb) return;
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(FDb);
    FDb = nullptr;
  }

 private:
  sqlite3* FDb = nullptr;
};

class QueueSenderTest : public ::testing::Test {
 protected:
  TSMSGonder Sender(TInProcessGateway& AGateway, int APaketBoyutu = 1000) {
    return TSMSGonder(FQueue.Connection(), Account(), *AGateway.Client, APaketBoyutu, FClock);
  }
  bool Send(TInProcessGateway& AGateway) { return Sender(AGateway).SMSGonder(); }

  QueueDatabase FQueue;
  FixedClock FClock{DateTime::FromParts(2024, 5, 10, 12, 0, 0)};
};

TEST_F(QueueSenderTest, EmptyQueueContactsNoGateway) {
  TInProcessGateway gateway;
  FQueue.Add("05320000001", "gönderildi", At(9, 0), 1, 5);
  EXPECT_TRUE(Send(gateway));
  EXPECT_TRUE(gateway.Sim.State().requests.empty());
}

TEST_F(QueueSenderTest, SendsEveryWaitingRowInRecordOrderAndSavesTheAnswers) {
  TInProcessGateway gateway({"--refuse-number", "05320000003"});
  const int64_t late = FQueue.Add("05320000001", "A &amp; B", At(10, 2));
  const int64_t early = FQueue.Add("05320000002", "ilk", At(10, 0));
  const int64_t refused = FQueue.Add("05320000003", "orta", At(10, 1));
  const int64_t done = FQueue.Add("05320000005", "eski", At(9, 0), 3, 1);

  ASSERT_TRUE(Send(gateway));

  const test::SimState state = gateway.Sim.State();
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

// Slices follow record order across slice borders, also where rows the walk passed over (not
// due yet, without a recording time, with equal times) lie between them.
TEST_F(QueueSenderTest, RowsGoOutInSlicesOfPaketBoyutuInRecordOrder) {
  TInProcessGateway gateway;
  std::vector<int64_t> expected;
  for (const char* gsm : {"05320000009", "05320000019"})
    expected.push_back(FQueue.Add(gsm, "tarihsiz", At(8, 0)));
  test::RunSql(FQueue.Folder() + "/isletme.db", "UPDATE tbQZNListe SET kayit_tarihi = NULL");
  for (int i = 0; i < 6; ++i) {
    if (i == 2) FQueue.Add("05320000008", "sonra", At(10, 1), 0, std::nullopt, At(13, 0), At(14, 0), 0);
    expected.push_back(FQueue.Add("0532000000" + std::to_string(i), "m", At(10, i / 2)));
  }
  ASSERT_TRUE(Sender(gateway, 2).SMSGonder());
  const test::SimState state = gateway.Sim.State();
  std::vector<size_t> sizes;
  for (const test::SimRequest& request : state.requests)
    if (request.operation == "SendBulkSMS") {
      size_t recipients = 0;
      for (size_t at = request.data.find("<RCPT>"); at != std::string::npos;
           at = request.data.find("<RCPT>", at + 1))
        ++recipients;
      sizes.push_back(recipients);
    }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 2, 2}));
  EXPECT_EQ(state.logins, 4);  // a token serves one call
  std::vector<int64_t> sent;
  for (const test::SimMessage& message : state.messages) sent.push_back(std::stoll(message.eid));
  EXPECT_EQ(sent, expected);
  for (const int64_t id : expected) EXPECT_EQ(FQueue.Row(id).durum, 1);
}

TEST_F(QueueSenderTest, RowsWaitForTheirWindowAndOnlyOthersThanSendNowExpire) {
  // The clock reads 2024-05-10 12:00.
  const struct {
    const char* name;
    int hemen;
    std::optional<DateTime> start, end;
    int durum;  // after the run: 1 sent, 0 still waiting, 2 window closed
  } cases[] = {
      {"send now, window ahead", 1, At(13, 0), At(14, 0), 0},
      {"send now, window over", 1, At(9, 0), At(9, 0), 1},
      {"window open", 0, At(11, 0), At(13, 0), 1},
      {"window opens at this minute", 0, At(12, 0), At(13, 0), 1},
      {"window not yet open", 0, At(12, 1), At(13, 0), 0},
      {"window closed before sending", 0, At(9, 0), At(11, 59), 2},
      {"no window", 0, std::nullopt, std::nullopt, 1},
  };
  TInProcessGateway gateway;
  std::vector<int64_t> ids;
  for (const auto& c : cases)
    ids.push_back(FQueue.Add("05320000001", c.name, At(8, 0), 0, std::nullopt, c.start, c.end, c.hemen));
  ASSERT_TRUE(Send(gateway));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const test::QueueRow row = FQueue.Row(ids[i]);
    EXPECT_EQ(row.durum, cases[i].durum) << cases[i].name;
    if (cases[i].durum == 2) {
      EXPECT_EQ(row.aciklama, std::string(kPencereKapandi)) << cases[i].name;
    }
  }
}

// Each slice, the first too, seeks to its place on the state index and reads the rows there in
// record order: however many rows wait, no slice reads and sorts them all.
TEST_F(QueueSenderTest, EverySliceWalksTheStateIndexInRecordOrderWithoutASort) {
  const db::Params anyValues = {{"durum", int64_t{2}},     {"aciklama", std::string("x")},
                                {"gonderme_tarihi", At(12, 0)}, {"son", int64_t{100}},
                                {"simdi", At(12, 0)},      {"kayit_tarihi", At(9, 0)},
                                {"sonraki", int64_t{1}}};
  for (const bool resuming : {false, true}) {
    const std::string claim =
        db::SqliteDialect().ClaimRows(TSMSGonder::WaitingRowsClaim(resuming, 1000));
    const std::string plan = FQueue.QueryPlan(claim, anyValues);
    EXPECT_NE(plan.find("USING INDEX IX_tbQZNListe_bekleyen"), std::string::npos) << resuming << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << resuming << "\n" << plan;
  }
}

TEST_F(QueueSenderTest, ABadRowNeverBlocksTheQueue) {
  TInProcessGateway gateway;  // refuses any request that is not well-formed XML 1.0
  const int64_t control = FQueue.Add("05320000001", "Ali\x0B Veli\x01 \xEF\xBF\xBF!", At(10, 0));
  const int64_t badText = FQueue.Add("05320000002", "bozuk \xC3( metin", At(10, 1));
  const int64_t badNumber = FQueue.Add("0532\xFF" "0000003", "iyi", At(10, 2));
  const int64_t good = FQueue.Add("05320000004", "iyi", At(10, 3));
  TSMSGonder sender = Sender(gateway);
  ASSERT_TRUE(sender.SMSGonder());

  const test::SimState state = gateway.Sim.State();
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
  const std::string timedOut = "Ağ geçidi bağlantı hatası (HTTP POST): Operation timed out";
  const struct {
    const char* name;
    std::vector<std::string> flags;
    test::TInterceptingTransport::THandler handler;
    Outcome outcome;
    bool inDoubt;
  } cases[] = {
      {"login refused", {"--refuse-login"}, nullptr, kFalse, false},
      {"request refused as a whole", {"--rtcd-zero=SendBulkSMS"}, nullptr, kFalse, false},
      {"login failed", {"--http-500=ApiLogin"}, nullptr, kThrows, false},
      {"login answer late", {}, test::LoseAnswer("ApiLogin", timedOut), kThrows, false},
      {"send never left", {}, test::NeverSent("SendBulkSMS"), kThrows, false},
      {"send refused with HTTP 400", {},
       [](const std::string& AOp, const test::TInterceptingTransport::TForward& AForward) {
         return AOp == "SendBulkSMS" ? THttpResponse{400, "text/plain", "Bad Request"} : AForward();
       },
       kThrows, false},
      {"unreadable answer", {"--malformed=SendBulkSMS"}, nullptr, kThrows, true},
      {"no result element", {"--no-result=SendBulkSMS"}, nullptr, kThrows, true},
      {"no item list", {"--no-rsp-list=SendBulkSMS"}, nullptr, kThrows, true},
      {"SOAP fault of the gateway", {"--soap-fault=SendBulkSMS"}, nullptr, kThrows, true},
      {"HTTP 500", {"--http-500=SendBulkSMS"}, nullptr, kThrows, true},
      {"no envelope", {"--bad-envelope=SendBulkSMS"}, nullptr, kThrows, true},
      {"answer late", {}, test::LoseAnswer("SendBulkSMS", timedOut), kThrows, true},
      {"connection lost", {},
       test::LoseAnswer("SendBulkSMS", "Ağ geçidi bağlantı hatası (HTTP POST): Connection reset by peer"),
       kThrows, true},
      {"answer over the size limit", {},
       test::LoseAnswer("SendBulkSMS", "Ağ geçidinin yanıtı 1048576 bayt sınırını aştı; okunmadı"),
       kThrows, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueueDatabase queue;
    const int64_t first = queue.Add("05320000001", "bir", At(10, 0));
    const int64_t second = queue.Add("05320000002", "iki", At(10, 1));
    TInProcessGateway gateway(c.flags);
    gateway.Wire.OnCall = c.handler;
    TSMSGonder sender(queue.Connection(), Account(), *gateway.Client, 1000, FClock);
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
    const std::map<std::string, int> before = Accepted(gateway.Sim.State());
    gateway.Sim.Misbehave({});
    gateway.Wire.OnCall = nullptr;
    for (int run = 2; run <= 3; ++run) EXPECT_TRUE(sender.SMSGonder());
    std::map<std::string, int> after = Accepted(gateway.Sim.State());
    for (const int64_t id : {first, second}) {
      EXPECT_EQ(queue.Row(id).durum, c.inDoubt ? 2 : 1);
      EXPECT_EQ(after[std::to_string(id)], c.inDoubt ? before.count(std::to_string(id)) : 1);
    }
  }
}

TEST_F(QueueSenderTest, AnInDoubtSliceEndsTheSendingOfTheRun) {
  TInProcessGateway gateway({"--malformed=SendBulkSMS"});
  for (int i = 0; i < 5; ++i) FQueue.Add("0532000000" + std::to_string(i), "m", At(10, i));
  EXPECT_THROW(Sender(gateway, 2).SMSGonder(), TGatewayError);
  EXPECT_EQ(SendCalls(gateway.Sim.State()), 1);
  const std::vector<test::QueueRow> rows = FQueue.Rows();
  EXPECT_TRUE(InDoubt(rows[0]) && InDoubt(rows[1]));
  for (size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i].durum, 0);
}

// Another writer holds the database past the busy wait: first while the slice would be
// claimed (nothing is sent), then while the accepted answer would be saved (the slice stays
// in doubt and is not sent again once the database is free).
TEST_F(QueueSenderTest, ALockedDatabaseSendsNothingOrLeavesTheSliceInDoubt) {
  const std::string path = FQueue.Folder() + "/isletme.db";
  const int64_t id = FQueue.Add("05320000001", "bir", At(10, 0));
  TInProcessGateway gateway;
  {
    TWriteLock lock(path);
    try {
      Send(gateway);
      ADD_FAILURE() << "no error";
    } catch (const db::DatabaseError& error) {
      EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
    }
  }
  EXPECT_EQ(SendCalls(gateway.Sim.State()), 0);
  EXPECT_EQ(FQueue.Row(id).durum, 0);

  std::unique_ptr<TWriteLock> lock;
  gateway.Wire.OnCall = test::AfterCall("SendBulkSMS", [&] { lock = std::make_unique<TWriteLock>(path); });
  try {
    Send(gateway);
    ADD_FAILURE() << "no error";
  } catch (const db::DatabaseError& error) {
    EXPECT_TRUE(error.EndsDatabaseWork()) << error.what();
    EXPECT_EQ(std::string(error.what()).rfind("1 mesaj belirsiz", 0), 0u) << error.what();
  }
  lock.reset();
  EXPECT_TRUE(InDoubt(FQueue.Row(id)));
  gateway.Wire.OnCall = nullptr;
  EXPECT_TRUE(Send(gateway));
  EXPECT_EQ(Accepted(gateway.Sim.State())[std::to_string(id)], 1);
}

// A row taken out of doubt while its slice was out (an operator requeued it, another runner
// settled it) keeps what was written there; the answer is not forced over it, and the run
// log says so.
TEST_F(QueueSenderTest, AnAnswerNeverOverwritesARowThatLeftTheInDoubtState) {
  TInProcessGateway gateway;
  const int64_t kept = FQueue.Add("05320000001", "bir", At(10, 0));
  const int64_t taken = FQueue.Add("05320000002", "iki", At(10, 1));
  gateway.Wire.OnCall = test::AfterCall("SendBulkSMS", [&] {
    test::RunSql(FQueue.Folder() + "/isletme.db",
                 "UPDATE tbQZNListe SET durum = 0, aciklama = NULL WHERE id = " + std::to_string(taken));
  });
  TSMSGonder sender = Sender(gateway);
  ASSERT_TRUE(sender.SMSGonder());
  EXPECT_EQ(FQueue.Row(kept).durum, 1);
  EXPECT_EQ(FQueue.Row(taken).durum, 0);
  EXPECT_FALSE(FQueue.Row(taken).raporId);
  ASSERT_EQ(sender.Notes().size(), 1u);
  EXPECT_EQ(sender.Notes()[0].rfind("1 mesajın ağ geçidi yanıtı yazılmadı", 0), 0u) << sender.Notes()[0];
}

TEST_F(QueueSenderTest, OddAnswerItemsTouchOnlyTheirOwnRows) {
  // An extra item for a row that was not sent: it exists, is refused, and must stay so.
  FQueue.Add("05320000009", "başka", At(8, 0), 2, -1);
  test::RunSql(FQueue.Folder() + "/isletme.db",
               "UPDATE tbQZNListe SET id = 999999999 WHERE durum = 2");
  const int64_t first = FQueue.Add("05320000001", "bir", At(10, 0));
  const int64_t second = FQueue.Add("05320000002", "iki", At(10, 1));
  TInProcessGateway gateway({"--duplicate-eid=SendBulkSMS", "--unknown-eid=SendBulkSMS"});
  ASSERT_TRUE(Send(gateway));
  EXPECT_EQ(FQueue.Row(999999999).durum, 2);
  EXPECT_EQ(FQueue.Row(999999999).raporId, -1);
  // The later of two items for the same row wins.
  EXPECT_EQ(FQueue.Row(first).aciklama, "Mesaj yeniden kabul edildi");
  EXPECT_EQ(FQueue.Row(second).durum, 1);
  EXPECT_EQ(FQueue.Rows().size(), 3u);
}

TEST_F(QueueSenderTest, NonNumericExternalIdIsToldAfterEveryOtherRowIsSaved) {
  TInProcessGateway gateway({"--bad-eid=SendBulkSMS"});
  const int64_t first = FQueue.Add("05320000001", "bir", At(10, 0));
  const int64_t second = FQueue.Add("05320000002", "iki", At(10, 1));
  TSMSGonder sender = Sender(gateway);
  EXPECT_TRUE(sender.SMSGonder());
  ASSERT_EQ(sender.Notes().size(), 1u);
  EXPECT_NE(sender.Notes()[0].find("'x-1'"), std::string::npos) << sender.Notes()[0];
  // The gateway accepted both: leaving them waiting would send them twice.
  EXPECT_EQ(FQueue.Row(first).durum, 1);
  EXPECT_EQ(FQueue.Row(second).durum, 1);
}

TEST_F(QueueSenderTest, ItemListIsQueuedThenSentWithTheLastPlannedDate) {
  TInProcessGateway gateway({"--refuse-number", "05320000002"});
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
  TSMSGonder sender = Sender(gateway);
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
  EXPECT_EQ(gateway.Sim.State().messages.at(0).pdate, "2030-05-06T07:08:09Z");
}

TEST_F(QueueSenderTest, ItemListRefusedLoginKeepsRowsWaitingAndCountsNothing) {
  TInProcessGateway gateway({"--refuse-login"});
  TSMSItem item;
  item.GSM = "05320000001";
  item.Mesaj = "bir";
  TSMSGonder sender = Sender(gateway);
  int toplam = -1, basarili = -1, basarisiz = -1;
  EXPECT_FALSE(sender.SMSItemListesiGonder({item, item}, false, toplam, basarili, basarisiz));
  EXPECT_EQ(toplam + basarili + basarisiz, 0);
  ASSERT_EQ(FQueue.Rows().size(), 2u);
  EXPECT_EQ(FQueue.Rows()[1].durum, 0);
}

TEST_F(QueueSenderTest, OneTextForAllNeedsItemsThatSayTheSame) {
  TInProcessGateway gateway;
  TSMSItem item;
  item.GSM = "05320000001";
  item.Mesaj = "kampanya";
  TSMSItem other = item;
  other.GSM = "05320000002";
  TSMSGonder sender = Sender(gateway);
  int toplam = 0, basarili = 0, basarisiz = 0;
  ASSERT_TRUE(sender.SMSItemListesiGonder({item, other}, true, toplam, basarili, basarisiz));
  for (const test::SimMessage& message : gateway.Sim.State().messages) EXPECT_EQ(message.text, "kampanya");

  other.Mesaj = "başka";
  EXPECT_THROW(sender.SMSItemListesiGonder({item, other}, true, toplam, basarili, basarisiz),
               std::runtime_error);
  EXPECT_EQ(FQueue.Rows().size(), 2u);
}

// Through the real HTTP stack from here on.

TEST_F(QueueSenderTest, UnreachableGatewayChangesNoRow) {
  GatewaySimProcess sim;
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  sim.Stop();
  FQueue.Add("05320000001", "bir", At(10, 0));
  TSMSGonder sender(FQueue.Connection(), Account(), *client, 1000, FClock);
  try {
    sender.SMSGonder();
    ADD_FAILURE() << "no error";
  } catch (const TGatewayError& error) {
    EXPECT_EQ(error.Failure(), TGatewayFailure::gfNotSent) << error.what();
  }
  EXPECT_EQ(FQueue.Rows()[0].durum, 0);
}

// Two runners on one database at once, each with its own connection and gateway client,
// started together over many small slices: every row goes out exactly once. Through the
// embedded backend the claim is one statement; through the SQLite ODBC driver, which returns
// no rows from a changing statement, each row is claimed on its own.
TEST_F(QueueSenderTest, TwoSendersOnOneDatabaseSendEveryRowOnce) {
  const int rows = 300;
  for (const bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "embedded");
    QueueDatabase queue;
    GatewaySimProcess sim;
    test::RunSql(queue.Folder() + "/isletme.db",
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(rows - 1) +
                     ") INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, "
                     "kayit_tarihi) SELECT 8, '0532' || printf('%07d', i), 'm', 0, 1, "
                     "printf('2024-05-10 10:%02d:%02d.000', i / 60, i % 60) FROM n;");
    db::ConnectionSettings settings = db::SqliteSettings(queue.Folder(), "isletme");
    if (odbc) settings.server = "odbc:Driver=SQLite3;Database=" + queue.Folder() + "/isletme.db";
    std::atomic<int> ready{0};
    std::vector<std::string> errors(2);
    auto runner = [&](int AIndex) {
      try {
        auto connection = db::MakeConnection(settings, FClock);
        connection->Connect();
        const std::unique_ptr<ApiServiceSoap> client = sim.Client();
        TSMSGonder sender(*connection, Account(), *client, 7, FClock);
        for (++ready; ready < 2;) std::this_thread::yield();
        if (!sender.SMSGonder()) errors[AIndex] = "refused";
      } catch (const std::exception& error) {
        errors[AIndex] = error.what();
      }
    };
    std::thread first(runner, 0), second(runner, 1);
    first.join();
    second.join();
    EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
    const test::SimState state = sim.State();
    const std::map<std::string, int> accepted = Accepted(state);
    EXPECT_EQ(accepted.size(), static_cast<size_t>(rows));
    for (const auto& [eid, count] : accepted) EXPECT_EQ(count, 1) << eid;
    for (const test::QueueRow& row : queue.Rows()) EXPECT_EQ(row.durum, 1) << row.id;
    // One kept connection per sender for its 40-odd slices; a sender that found every row
    // claimed by the other never called the gateway at all.
    EXPECT_GE(state.connections, 1);
    EXPECT_LE(state.connections, 2);
  }
}

}  // namespace
}  // namespace nvq
