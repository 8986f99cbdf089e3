// The libcurl transport against the real nvq-gateway-sim on loopback: one kept connection
// for every call of a client, what happens when that connection dies under a call (a send is
// never put on the wire twice; a login is sent again on a new connection), late and
// oversized answers, a gateway out of reach, and https with the gateway's certificate.
#include <gtest/gtest.h>

#include "gateway/gateway_error.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/queue_db.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tls_certificate.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;

TSMSAyarlari Account() {
  TSMSAyarlari account;
  account.KullaniciAdi = "magaza";
  account.Parola = "parola";
  return account;
}

TSendSMS OneRecipient() {
  TSendSMS send(false);
  send.AddSMSItem("05321112233", "7", "Merhaba", "");
  return send;
}

class HttpTransportTest : public ::testing::Test {
 protected:
  // Queues ACount waiting rows; returns their ids.
  std::vector<int64_t> Queue(int ACount) {
    std::vector<int64_t> ids;
    for (int i = 0; i < ACount; ++i)
      ids.push_back(FQueue.Add("0532000000" + std::to_string(i), "mesaj",
                               DateTime::FromParts(2024, 5, 10, 10, i)));
    return ids;
  }

  test::QueueDatabase FQueue;
  FixedClock FClock{DateTime::FromParts(2024, 5, 10, 12, 0)};
};

TEST_F(HttpTransportTest, OneConnectionServesEveryCallOfAClient) {
  GatewaySimProcess sim;
  const std::vector<int64_t> ids = Queue(5);
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  ASSERT_TRUE(TSMSGonder(FQueue.Connection(), Account(), *client, 2, FClock).SMSGonder());
  ASSERT_TRUE(TSMSRapor(FQueue.Connection(), Account(), *client, 2).RaporGetir());
  for (const int64_t id : ids) EXPECT_EQ(FQueue.Row(id).durum, 3);
  const test::SimState state = sim.State();
  EXPECT_EQ(state.logins, 6);  // three slices sent, three asked about: a token a call
  EXPECT_EQ(state.connections, 1);
}

// The gateway reads a send request on the kept connection, carries it out and closes without
// a byte of answer. libcurl would put such a request on a new connection again; the slice
// must instead stay in doubt, and the gateway must have it once.
TEST_F(HttpTransportTest, ASendWhoseConnectionClosesUnansweredIsInDoubtAndNeverSentAgain) {
  GatewaySimProcess sim({"--hang-up=SendBulkSMS"});
  const std::vector<int64_t> ids = Queue(2);
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  TSMSGonder sender(FQueue.Connection(), Account(), *client, 1000, FClock);
  try {
    sender.SMSGonder();
    ADD_FAILURE() << "no error";
  } catch (const TGatewayError& error) {
    EXPECT_TRUE(error.InDoubt()) << error.what();
    EXPECT_NE(std::string(error.what()).find("tekrar gönderilmedi"), std::string::npos) << error.what();
  }
  for (const int64_t id : ids) {
    EXPECT_EQ(FQueue.Row(id).durum, 2);
    EXPECT_EQ(FQueue.Row(id).aciklama, std::string(kBelirsizGonderim));
  }
  sim.Misbehave({});
  EXPECT_TRUE(sender.SMSGonder());
  const test::SimState state = sim.State();
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_NE(state.messages[0].eid, state.messages[1].eid);
  int sends = 0;
  for (const test::SimRequest& request : state.requests) sends += request.operation == "SendBulkSMS";
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(state.connections, 1);
}

// A login whose kept connection closed under it harms nothing when sent again: the client
// reopens the connection once and goes on.
TEST_F(HttpTransportTest, ALoginWhoseConnectionClosesIsSentAgainOnANewConnection) {
  GatewaySimProcess sim({"--hang-up=ApiLogin"});
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  for (int exchange = 1; exchange <= 2; ++exchange) {
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    ASSERT_TRUE(LoginAndSendSMS(*client, "u", "p", "", "", send, response)) << exchange;
    EXPECT_EQ(response.ResponseCode(), 1) << exchange;
  }
  const test::SimState state = sim.State();
  EXPECT_EQ(state.connections, 2);
  EXPECT_EQ(state.logins, 3);  // the login whose answer was lost, and the one sent again
  EXPECT_EQ(state.messages.size(), 2u);
}

TEST_F(HttpTransportTest, LateOrOversizedAnswersAreInDoubtAndAnUnreachableGatewayNeverGotTheCall) {
  const struct {
    std::vector<std::string> flags;
    const char* message;
  } cases[] = {
      {{"--delay=SendBulkSMS", "--delay-ms", "1500"}, "Operation timed out"},
      {{"--huge-answer=SendBulkSMS", "--huge-answer-mb", "2"}, "1048576 bayt sınırını aştı"},
  };
  for (const auto& c : cases) {
    GatewaySimProcess sim(c.flags);
    TGatewaySettings settings = sim.Settings(1);
    settings.YanitSiniri = 1;
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    try {
      LoginAndSendSMS(*sim.Client(settings), "magaza", "Gizli-Parola-91", "", "", send, response);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const TGatewayError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_EQ(error.Failure(), TGatewayFailure::gfInDoubt) << error.what();
    }
  }
  GatewaySimProcess sim;
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  sim.Stop();
  try {
    client->SendBulkSMS(OneRecipient().AsString());
    ADD_FAILURE() << "no error";
  } catch (const TGatewayError& error) {
    EXPECT_EQ(error.Failure(), TGatewayFailure::gfNotSent) << error.what();
  }
}

// Certificates are checked: a gateway whose certificate leads nowhere the client trusts gets
// nothing, and one whose certificate it was given serves every call.
TEST_F(HttpTransportTest, HttpsNeedsTheGatewaysCertificateToBeTrusted) {
  test::TempFolder folder;
  const test::TlsFiles tls = test::MakeSelfSignedCertificate(folder.Path());
  GatewaySimProcess sim({"--tls-cert", tls.Certificate, "--tls-key", tls.Key});
  TGatewaySettings settings;
  settings.Sunucu = "https://" + sim.HostPort();
  for (const bool trusted : {false, true}) {
    TCurlOptions options;
    options.ConnectTimeout = 5;
    options.TotalTimeout = 10;
    if (trusted) options.CaFile = tls.Certificate;
    ApiServiceSoap client(EndpointUrl(settings), settings.Namespace, MakeCurlTransport(options));
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    if (trusted) {
      EXPECT_TRUE(LoginAndSendSMS(client, "u", "p", "", "", send, response));
      EXPECT_EQ(response.ResponseCode(), 1);
      continue;
    }
    try {
      LoginAndSendSMS(client, "u", "p", "", "", send, response);
      ADD_FAILURE() << "no error";
    } catch (const TGatewayError& error) {
      EXPECT_EQ(error.Failure(), TGatewayFailure::gfNotSent) << error.what();
    }
  }
  const test::SimState state = sim.State();
  EXPECT_EQ(state.logins, 1);
  EXPECT_EQ(state.messages.size(), 1u);
}

}  // namespace
}  // namespace nvq
