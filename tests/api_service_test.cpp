// The SOAP binding and the two exchanges against the real nvq-gateway-sim on loopback, and
// the gateway settings that point them at it.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "gateway/api_service.h"
#include "gateway/gateway_error.h"
#include "tests/support/gateway_sim_process.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;

const std::string kPassword = "Gizli-Parola-91";

TSendSMS OneRecipient() {
  TSendSMS send(false);
  send.AddSMSItem("05321112233", "7", "Merhaba", "");
  return send;
}

TEST(ApiServiceTest, SendExchangeLogsInThenPostsSoap12ToTheEndpoint) {
  GatewaySimProcess sim;
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  ASSERT_TRUE(LoginAndSendSMS(sim.Settings(), "user", kPassword, "KANAL", "DEV", send, response));
  EXPECT_EQ(response.ResponseCode(), 1);
  ASSERT_EQ(response.ResponseList().size(), 1u);
  EXPECT_EQ(response.ResponseList()[0].ExternalId, "7");

  const test::SimState state = sim.State();
  ASSERT_EQ(state.requests.size(), 2u);
  EXPECT_EQ(state.requests[0].operation, "ApiLogin");
  EXPECT_EQ(state.requests[1].operation, "SendBulkSMS");
  for (const test::SimRequest& request : state.requests) {
    EXPECT_EQ(request.target, "/Quendrix/4.4/API/ApiService.asmx?WSDL");
    EXPECT_EQ(request.contentType, "application/soap+xml; charset=\"utf-8\";action=\"http://tempuri.org/" +
                                       request.operation + "\"");
    EXPECT_FALSE(request.hasSoapAction);
  }
  EXPECT_EQ(state.requests[0].data, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                    "<LOGIN><VERSION>1.0</VERSION><USR>user</USR><PWD>" + kPassword +
                                        "</PWD></LOGIN>");
  // The token of the login, the job id and the campaign group went into the send request.
  EXPECT_EQ(send.Token(), "TKN100001");
  EXPECT_EQ(state.requests[1].data, send.AsString());
  EXPECT_NE(state.requests[1].data.find("<TOKEN>TKN100001</TOKEN><JID>DEV</JID><CG>KANAL</CG>"),
            std::string::npos);
}

TEST(ApiServiceTest, EveryExchangeBindsAFreshClientAndLogsInAgain) {
  GatewaySimProcess sim;
  TGetReport first, second;
  first.AddRequest(1, "7");
  second.AddRequest(1, "7");
  TReportResponse firstAnswer, secondAnswer;
  ASSERT_TRUE(LoginAndGetReport(sim.Settings(), "u", "p", "DEV", first, firstAnswer));
  ASSERT_TRUE(LoginAndGetReport(sim.Settings(), "u", "p", "DEV", second, secondAnswer));
  EXPECT_EQ(sim.State().logins, 2);
  EXPECT_NE(first.Token(), second.Token());
  EXPECT_EQ(firstAnswer.ReportStatus(), 1);
}

TEST(ApiServiceTest, RefusedLoginEndsTheExchangeWithoutASecondCall) {
  GatewaySimProcess sim({"--account", "user:right"});
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  EXPECT_FALSE(LoginAndSendSMS(sim.Settings(), "user", "wrong", "", "", send, response));
  EXPECT_EQ(response.ResponseCode(), 0);
  const test::SimState state = sim.State();
  EXPECT_EQ(state.refusedLogins, 1);
  ASSERT_EQ(state.requests.size(), 1u);
  EXPECT_EQ(state.requests[0].operation, "ApiLogin");
}

TEST(ApiServiceTest, LoginAnswersThatAreNotRefusalsAreFollowedByTheCall) {
  const struct {
    const char* flag;
    const char* tokenElement;
  } cases[] = {
      {"--rtcd-zero=ApiLogin", "<TOKEN>TKN100001</TOKEN>"},
      {"--malformed=ApiLogin", "<TOKEN/>"},
      {"--no-result=ApiLogin", "<TOKEN/>"},
  };
  for (const auto& c : cases) {
    GatewaySimProcess sim({c.flag});
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    EXPECT_TRUE(LoginAndSendSMS(sim.Settings(), "u", "p", "", "", send, response)) << c.flag;
    const test::SimState state = sim.State();
    ASSERT_EQ(state.requests.size(), 2u) << c.flag;
    EXPECT_NE(state.requests[1].data.find(c.tokenElement), std::string::npos) << c.flag;
  }
}

TEST(ApiServiceTest, FailedCallsRaiseAClearErrorWithoutSecretsAndLeaveTheAnswerAlone) {
  const struct {
    std::vector<std::string> flags;
    const char* message;
  } cases[] = {
      {{"--soap-fault=SendBulkSMS"}, "SOAP hatasıyla reddetti: Simulated gateway failure in SendBulkSMS."},
      {{"--http-500=SendBulkSMS"}, "SendBulkSMS çağrısına HTTP 500 durumuyla yanıt verdi"},
      {{"--bad-envelope=SendBulkSMS"}, "SendBulkSMS yanıtı bir SOAP zarfı değil"},
      {{"--delay=SendBulkSMS", "--delay-ms", "3000"}, "Operation timed out"},
      {{"--soap-fault=ApiLogin"}, "Simulated gateway failure in ApiLogin."},
  };
  for (const auto& c : cases) {
    GatewaySimProcess sim(c.flags);
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    try {
      LoginAndSendSMS(sim.Settings(1), "u", kPassword, "", "", send, response);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const TGatewayError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
      EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
      EXPECT_EQ(text.find("TKN1"), std::string::npos) << text;
    }
    EXPECT_EQ(response.ResponseCode(), 0);
    EXPECT_TRUE(response.ResponseList().empty());
  }
}

TEST(ApiServiceTest, UnreachableGatewayIsAnError) {
  GatewaySimProcess sim;
  const TGatewaySettings settings = sim.Settings();
  sim.Stop();
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  EXPECT_THROW(LoginAndSendSMS(settings, "u", "p", "", "", send, response), TGatewayError);
}

TEST(ApiServiceTest, OperationsTheStandInDoesNotCarryOutAnswerAFault) {
  GatewaySimProcess sim;
  const auto service = BindApiService(EndpointUrl(sim.Settings()), sim.Settings());
  EXPECT_THROW(service->SendOtpSMS("<X/>"), TGatewayError);
  EXPECT_NE(service->ApiLogin(TLogin().AsString()).find("<TOKEN>"), std::string::npos);
}

TEST(ApiServiceTest, WrongNamespaceIsRefusedByTheService) {
  GatewaySimProcess sim({"--namespace", "http://sms.example/"});
  TGatewaySettings settings = sim.Settings();
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  EXPECT_THROW(LoginAndSendSMS(settings, "u", "p", "", "", send, response), TGatewayError);
  settings.Namespace = "http://sms.example/";
  EXPECT_TRUE(LoginAndSendSMS(settings, "u", "p", "", "", send, response));
}

size_t Collect(char* AData, size_t ASize, size_t ACount, void* AText) {
  static_cast<std::string*>(AText)->append(AData, ASize * ACount);
  return ASize * ACount;
}

TEST(ApiServiceTest, StandInPublishesItsDescription) {
  GatewaySimProcess sim;
  std::string wsdl;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, EndpointUrl(sim.Settings()).c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &wsdl);
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_NE(wsdl.find("<wsdl:service name=\"ApiService\">"), std::string::npos);
  EXPECT_NE(wsdl.find("<wsdl:port name=\"ApiServiceSoap12\""), std::string::npos);
  EXPECT_NE(wsdl.find("soapAction=\"http://tempuri.org/SendBulkSMS\""), std::string::npos);
}

TEST(GatewaySettingsTest, ElementValuesAndDefaults) {
  const struct {
    const char* xml;
    std::string url, ns;
    int connect, total;
  } cases[] = {
      {"<Gateway/>", "http://localhost/Quendrix/4.4/API/ApiService.asmx?WSDL", "http://tempuri.org/", 15, 120},
      {"<Gateway><Sunucu> sms.example.com:8080 </Sunucu><Namespace>http://x/</Namespace>"
       "<BaglantiZamanAsimi>3</BaglantiZamanAsimi><ZamanAsimi>30</ZamanAsimi></Gateway>",
       "http://sms.example.com:8080/Quendrix/4.4/API/ApiService.asmx?WSDL", "http://x/", 3, 30},
      {"<Gateway><Sunucu>https://gw.example.com/base/</Sunucu><ZamanAsimi>0</ZamanAsimi>"
       "<BaglantiZamanAsimi>abc</BaglantiZamanAsimi></Gateway>",
       "https://gw.example.com/base/Quendrix/4.4/API/ApiService.asmx?WSDL", "http://tempuri.org/", 15, 120},
      {"<Gateway><Sunucu/><ZamanAsimi>-5</ZamanAsimi><sunucu>ignored</sunucu></Gateway>",
       "http://localhost/Quendrix/4.4/API/ApiService.asmx?WSDL", "http://tempuri.org/", 15, 120},
  };
  for (const auto& c : cases) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(c.xml));
    const TGatewaySettings settings = ReadGatewaySettings(document.document_element());
    EXPECT_EQ(EndpointUrl(settings), c.url) << c.xml;
    EXPECT_EQ(settings.Namespace, c.ns) << c.xml;
    EXPECT_EQ(settings.BaglantiZamanAsimi, c.connect) << c.xml;
    EXPECT_EQ(settings.ZamanAsimi, c.total) << c.xml;
  }
  EXPECT_EQ(EndpointUrl(ReadGatewaySettings(pugi::xml_node())),
            "http://localhost/Quendrix/4.4/API/ApiService.asmx?WSDL");
}

}  // namespace
}  // namespace nvq
