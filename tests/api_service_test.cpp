// The SOAP binding and the two exchanges: what goes on the wire, against the real
// nvq-gateway-sim on loopback; how failed calls are told, against the stand-in in-process;
// and the gateway settings that point them at it.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "gateway/api_service.h"
#include "gateway/gateway_error.h"
#include "gateway/soap_envelope.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/sim_transport.h"

namespace nvq {
namespace {

using test::GatewaySimProcess;

// Distinctive enough that finding it in an error text can only mean the password itself got there,
// which is how the failure tests below search for it.
const std::string kPassword = "Gizli-Parola-91";

// One message with the id "7", which a successful answer hands back as ExternalId. No token is set
// here: the exchange fills it in after the login, and a test that calls the service directly has
// to set it itself.
TSendSMS OneRecipient() {
  TSendSMS send(false);
  send.AddSMSItem("05321112233", "7", "Merhaba", "");
  return send;
}

TEST(ApiServiceTest, SendExchangeLogsInThenPostsSoap12ToTheEndpoint) {
  GatewaySimProcess sim;
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  ASSERT_TRUE(LoginAndSendSMS(*sim.Client(), "user", kPassword, "KANAL", "DEV", send, response));
  EXPECT_EQ(response.ResponseCode(), 1);
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(response.ResponseList().size(), 1u);
  EXPECT_EQ(response.ResponseList()[0].ExternalId, "7");

  // Taken after the exchange has returned, so it holds both the login and the send, in the order
  // they arrived.
  const test::SimState state = sim.State();
  ASSERT_EQ(state.requests.size(), 2u);
  EXPECT_EQ(state.requests[0].operation, "ApiLogin");
  EXPECT_EQ(state.requests[1].operation, "SendBulkSMS");
  for (const test::SimRequest& request : state.requests) {
    // The query part stays on the POST target too, so calls go to the very URL that answers a
    // plain GET with the service description.
    EXPECT_EQ(request.target, "/Quendrix/4.4/API/ApiService.asmx?WSDL");
    EXPECT_EQ(request.contentType, "application/soap+xml; charset=\"utf-8\";action=\"http://tempuri.org/" +
                                       request.operation + "\"");
    EXPECT_FALSE(request.hasSoapAction);
  }
  // Compared whole, so the CRLF after the declaration, the element order and the lack of
  // indentation are all fixed here.
  EXPECT_EQ(state.requests[0].data, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                    "<LOGIN><VERSION>1.0</VERSION><USR>user</USR><PWD>" + kPassword +
                                        "</PWD></LOGIN>");
  // The token of the login, the job id and the campaign group went into the send request.
  EXPECT_EQ(send.Token(), "TKN100001");
  // AsString is called after the exchange, when the message already holds the token, job id and
  // campaign group; the same call before it would give a different document.
  EXPECT_EQ(state.requests[1].data, send.AsString());
  // The exchange takes the campaign group first and the job id second, while the document puts the
  // job id first. Distinct values, KANAL and DEV, make a swap of the two arguments fail here.
  EXPECT_NE(state.requests[1].data.find("<TOKEN>TKN100001</TOKEN><JID>DEV</JID><CG>KANAL</CG>"),
            std::string::npos);
}

// A token serves one call, so every exchange logs in again, over the client's one connection.
TEST(ApiServiceTest, EveryExchangeLogsInAgainOverTheSameConnection) {
  GatewaySimProcess sim;
  // One client is held for both exchanges, since the connection count below is about reuse within
  // a client.
  const std::unique_ptr<ApiServiceSoap> client = sim.Client();
  TGetReport first, second;
  first.AddRequest(1, "7");
  second.AddRequest(1, "7");
  TReportResponse firstAnswer, secondAnswer;
  ASSERT_TRUE(LoginAndGetReport(*client, "u", "p", "DEV", first, firstAnswer));
  ASSERT_TRUE(LoginAndGetReport(*client, "u", "p", "DEV", second, secondAnswer));
  const test::SimState state = sim.State();
  // Two exchanges make four calls, a login and a report each, so the counts to expect are two
  // logins but a single connection.
  EXPECT_EQ(state.logins, 2);
  EXPECT_EQ(state.connections, 1);
  EXPECT_NE(first.Token(), second.Token());
  EXPECT_EQ(firstAnswer.ReportStatus(), 1);
}

TEST(ApiServiceTest, RefusedLoginEndsTheExchangeWithoutASecondCall) {
  // With an account configured, only this user and password pair may log in, so the password
  // "wrong" below is refused.
  GatewaySimProcess sim({"--account", "user:right"});
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  // A refused login is reported by the return value and not by an exception; exceptions are for
  // calls that failed.
  EXPECT_FALSE(LoginAndSendSMS(*sim.Client(), "user", "wrong", "", "", send, response));
  EXPECT_EQ(response.ResponseCode(), 0);
  const test::SimState state = sim.State();
  EXPECT_EQ(state.refusedLogins, 1);
  ASSERT_EQ(state.requests.size(), 1u);
  EXPECT_EQ(state.requests[0].operation, "ApiLogin");
}

// Only an answer that plainly refuses stops the exchange. A login answer with return code zero
// still yields its token, and one that cannot be read or holds no result leaves the token empty,
// yet the send is made in all three cases.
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
    // A fresh gateway for each case: the request count starts from nothing and the first token is
    // TKN100001 again.
    test::TInProcessGateway gateway({c.flag});
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    EXPECT_TRUE(LoginAndSendSMS(*gateway.Client, "u", "p", "", "", send, response)) << c.flag;
    const test::SimState state = gateway.Sim.State();
    ASSERT_EQ(state.requests.size(), 2u) << c.flag;
    EXPECT_NE(state.requests[1].data.find(c.tokenElement), std::string::npos) << c.flag;
  }
}

// The failure kind tells a caller whether repeating the send could deliver it twice. Once the send
// request has gone out, a fault, an HTTP 500, an unreadable answer or a lost one leaves it in
// doubt. A refused connection, a request rejected as the caller's fault, or any failure of the
// login means nothing was sent.
TEST(ApiServiceTest, FailedCallsRaiseAClearErrorWithoutSecretsAndLeaveTheAnswerAlone) {
  const struct {
    std::vector<std::string> flags;
    // Steps in at the transport for failures the gateway's flags do not produce here, such as a
    // lost answer; nullptr lets the calls through to the gateway.
    test::TInterceptingTransport::THandler handler;
    // A fragment to be found in the error text, not the whole of it.
    const char* message;
    TGatewayFailure failure;
  } cases[] = {
      {{"--soap-fault=SendBulkSMS"}, nullptr,
       "SOAP hatasıyla reddetti: Simulated gateway failure in SendBulkSMS.", TGatewayFailure::gfInDoubt},
      {{"--http-500=SendBulkSMS"}, nullptr, "SendBulkSMS çağrısına HTTP 500 durumuyla yanıt verdi",
       TGatewayFailure::gfInDoubt},
      {{"--bad-envelope=SendBulkSMS"}, nullptr, "SendBulkSMS yanıtı bir SOAP zarfı değil",
       TGatewayFailure::gfInDoubt},
      // What the transport tells of a lost answer passes through unchanged.
      {{}, test::LoseAnswer("SendBulkSMS", "Operation timed out after 1001 milliseconds"),
       "Operation timed out", TGatewayFailure::gfInDoubt},
      {{}, test::NeverSent("SendBulkSMS"), "Connection refused", TGatewayFailure::gfNotSent},
      // A fault of the caller: the request was refused, not carried out.
      {{"--namespace", "http://other/"}, nullptr, "not in the service namespace", TGatewayFailure::gfNotSent},
      {{"--soap-fault=ApiLogin"}, nullptr, "Simulated gateway failure in ApiLogin.", TGatewayFailure::gfNotSent},
      // Whatever befalls the login, nothing of the send was sent.
      {{}, test::LoseAnswer("ApiLogin", "Operation timed out after 1001 milliseconds"),
       "Operation timed out", TGatewayFailure::gfNotSent},
  };
  for (const auto& c : cases) {
    test::TInProcessGateway gateway(c.flags);
    gateway.Wire.OnCall = c.handler;
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    try {
      LoginAndSendSMS(*gateway.Client, "u", kPassword, "", "", send, response);
      // ADD_FAILURE records the failure without leaving the test, so the checks on the response
      // and the remaining cases still run.
      ADD_FAILURE() << c.message << ": no error";
    } catch (const TGatewayError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
      EXPECT_EQ(error.Failure(), c.failure) << text;
      EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
      EXPECT_EQ(text.find("TKN1"), std::string::npos) << text;
    }
    // Code 0 and an empty list are the state of a new response: a failed call must not leave half
    // an answer behind for the caller to read.
    EXPECT_EQ(response.ResponseCode(), 0);
    EXPECT_TRUE(response.ResponseList().empty());
  }
}

// A gateway that repeats what it got in its fault: neither the password nor the token leaves
// the exchange, raw or in the escaped forms they travelled in.
TEST(ApiServiceTest, SecretsAreBlankedInEveryFormTheyTravelled) {
  // Holds the characters that XML escaping changes, and a carriage return. The password is escaped
  // once in the login document and again when that document becomes text inside the envelope, so
  // the ampersand alone travels in three spellings.
  const std::string password = "p&w<x>\"y'z\r";
  // The login request carries the password and the send request carries the token, so echoing each
  // of them in turn covers both secrets.
  for (const char* flag : {"--echo-fault=ApiLogin", "--echo-fault=SendBulkSMS"}) {
    test::TInProcessGateway gateway({flag});
    TSendSMS send = OneRecipient();
    TSendSMSResponse response;
    try {
      LoginAndSendSMS(*gateway.Client, "u", password, "", "", send, response);
      ADD_FAILURE() << flag << ": no error";
    } catch (const TGatewayError& error) {
      const std::string text = error.what();
      // Shows that the gateway's fault text did reach the error; without this, the searches below
      // would also pass on an empty message.
      EXPECT_NE(text.find("Could not carry out"), std::string::npos) << text;
      // Pieces of the password rather than all of it, so that blanking only a part of it fails as
      // well.
      for (const char* form : {"p&w", "p&amp;w", "p&amp;amp;w", "&lt;x&gt;", "&quot;y&apos;z", "TKN1"})
        EXPECT_EQ(text.find(form), std::string::npos) << flag << ": " << form << " in " << text;
    }
  }
}

TEST(ApiServiceTest, AnswersInTheCharsetOnlyTheHttpHeaderNames) {
  for (const char* charset : {"utf-16", "windows-1254", "utf-8"}) {
    GatewaySimProcess sim({"--account", "u:right", "--answer-charset", charset});
    // The service is called directly, without the login exchange, so that the test can read the
    // refusal text itself.
    const auto service = BindApiService(EndpointUrl(sim.Settings()), sim.Settings());
    TLogin login;
    login.SetUserName("u");
    login.SetPassword("wrong");
    TLoginResult result;
    // True means the answer could be read, even though the login was refused; the refusal is in
    // the return code.
    EXPECT_TRUE(result.LoadFromString(service->ApiLogin(login.AsString()))) << charset;
    EXPECT_EQ(result.ReturnCode(), -1) << charset;
    // The dotless ı shows whether the charset was honoured: it is one byte, FD, in windows-1254,
    // two bytes, C4 B1, in UTF-8 and the unit 0131 in UTF-16. Decoding with the wrong one spoils
    // the text.
    EXPECT_EQ(result.Explanation(), "Kullanıcı adı veya parola hatalı") << charset;
  }
}

// Write callback for libcurl, which may hand over a body in several pieces that are not
// null-terminated; hence the append with an explicit length. Returning anything but the full byte
// count makes the transfer fail.
size_t Keep(char* AData, size_t ASize, size_t ACount, void* AText) {
  static_cast<std::string*>(AText)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// POSTs ABody with the given headers; the status and body of the answer.
std::pair<long, std::string> RawPost(const std::string& AUrl, const std::vector<std::string>& AHeaders,
                                     const std::string& ABody) {
  std::string body;
  long status = 0;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  // The append copies the text and returns the head of the list, which has to be kept for the next
  // call and for the release at the end.
  for (const std::string& header : AHeaders) headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so ABody must live until the transfer is done. The size is
  // given separately, so the length does not depend on a terminating null.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ABody.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(ABody.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // EXPECT and not ASSERT: ASSERT returns without a value, which this function cannot do, and the
  // list and handle below still have to be released. An HTTP status such as 400 still counts as
  // CURLE_OK here.
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return {status, body};
}

// The stand-in refuses what a standard SOAP 1.2 service with a conforming XML parser refuses,
// so the suites see what production would; our own client's requests pass.
TEST(ApiServiceTest, StandInRefusesWhatARealGatewayRefuses) {
  GatewaySimProcess sim;
  const std::string url = EndpointUrl(sim.Settings());
  const std::string withAction = "Content-Type: " + SoapContentType("http://tempuri.org/", "ApiLogin");
  // Wraps a document the way the client does, so each case can spoil one thing and leave the rest
  // valid.
  auto envelope = [](const std::string& AData) {
    return BuildSoapRequest("http://tempuri.org/", "ApiLogin", AData);
  };
  const std::string login = TLogin().AsString();
  const struct {
    const char* name;
    std::vector<std::string> headers;
    // A reference to character 11 inside the document is escaped by the envelope, so only parsing
    // the inner document reveals it. In the invalid UTF-8, C3 announces a second byte that "(" is
    // not. The 38 characters cut off are the length of an XML declaration with version 1.0 and
    // encoding utf-8, as a declaration may stand only at the very start.
    std::string body;
    long status;
  } cases[] = {
      {"our own request", {withAction}, envelope(login), 200},
      {"a SOAPAction header", {withAction, "SOAPAction: \"http://tempuri.org/ApiLogin\""}, envelope(login), 400},
      {"no action", {"Content-Type: application/soap+xml; charset=utf-8"}, envelope(login), 400},
      {"SOAP 1.1 content type", {"Content-Type: text/xml; charset=utf-8"}, envelope(login), 415},
      {"a forbidden character", {withAction}, envelope("<LOGIN><USR>a\x0B</USR></LOGIN>"), 400},
      {"invalid UTF-8", {withAction}, envelope("<LOGIN><USR>a\xC3(</USR></LOGIN>"), 400},
      {"a forbidden character in the document", {withAction},
       envelope("<LOGIN><USR>a&#11;</USR></LOGIN>"), 400},
      {"a document that is not well-formed", {withAction}, envelope("<LOGIN><USR></LOGIN>"), 400},
      {"an empty document", {withAction}, envelope(""), 400},
      {"a document after two byte-order marks", {withAction},
       envelope("\xEF\xBB\xBF\xEF\xBB\xBF" + login), 400},
      {"a document type declaration", {withAction},
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"v\">]>" + envelope(login).substr(38), 400},
  };
  for (const auto& c : cases) {
    const auto [status, body] = RawPost(url, c.headers, c.body);
    EXPECT_EQ(status, c.status) << c.name << ": " << body;
  }
  // A character reference to a forbidden character in the envelope itself.
  std::string reference = envelope(login);
  // 6 is the length of the opening data tag, so the reference lands as the element's first
  // content. Being inserted after the envelope was built, it is not escaped and the envelope
  // itself is malformed.
  reference.insert(reference.find("<data>") + 6, "&#11;");
  EXPECT_EQ(RawPost(url, {withAction}, reference).first, 400);

  // A token serves one call.
  TLoginResult result;
  result.LoadFromString(BindApiService(url, sim.Settings())->ApiLogin(login));
  TSendSMS send = OneRecipient();
  // Set by hand because these calls bypass LoginAndSendSMS; the same document with the same token
  // is then posted twice.
  send.SetToken(result.Token());
  const auto service = BindApiService(url, sim.Settings());
  TSendSMSResponse first, second;
  first.LoadFromString(service->SendBulkSMS(send.AsString()));
  second.LoadFromString(service->SendBulkSMS(send.AsString()));
  EXPECT_EQ(first.ResponseCode(), 1);
  EXPECT_EQ(second.ResponseCode(), -2);
  // The second send was answered with -2 and left no message behind.
  EXPECT_EQ(sim.State().messages.size(), 1u);
}

TEST(ApiServiceTest, OperationsTheStandInDoesNotCarryOutAnswerAFault) {
  GatewaySimProcess sim;
  const auto service = BindApiService(EndpointUrl(sim.Settings()), sim.Settings());
  EXPECT_THROW(service->SendOtpSMS("<X/>"), TGatewayError);
  // The same service object still works after the fault.
  EXPECT_NE(service->ApiLogin(TLogin().AsString()).find("<TOKEN>"), std::string::npos);
}

TEST(ApiServiceTest, WrongNamespaceIsRefusedByTheService) {
  GatewaySimProcess sim({"--namespace", "http://sms.example/"});
  TGatewaySettings settings = sim.Settings();
  TSendSMS send = OneRecipient();
  TSendSMSResponse response;
  EXPECT_THROW(LoginAndSendSMS(*sim.Client(settings), "u", "p", "", "", send, response), TGatewayError);
  // Settings are handed over when a client is made, so a second client is taken after the change.
  settings.Namespace = "http://sms.example/";
  EXPECT_TRUE(LoginAndSendSMS(*sim.Client(settings), "u", "p", "", "", send, response));
}

size_t Collect(char* AData, size_t ASize, size_t ACount, void* AText) {
  static_cast<std::string*>(AText)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// A plain GET of the endpoint, with no body set, must return the description.
TEST(ApiServiceTest, StandInPublishesItsDescription) {
  GatewaySimProcess sim;
  std::string wsdl;
  CURL* curl = curl_easy_init();
  // libcurl copies the URL, so the temporary string may go once this call returns.
  curl_easy_setopt(curl, CURLOPT_URL, EndpointUrl(sim.Settings()).c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &wsdl);
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_NE(wsdl.find("<wsdl:service name=\"ApiService\">"), std::string::npos);
  EXPECT_NE(wsdl.find("<wsdl:port name=\"ApiServiceSoap12\""), std::string::npos);
  // The namespace followed by the operation, the same action the client puts in its content type.
  EXPECT_NE(wsdl.find("soapAction=\"http://tempuri.org/SendBulkSMS\""), std::string::npos);
}

// Blanks around a host are trimmed, a missing scheme becomes http, and a base path is kept without
// doubling its slash. An empty host means localhost. A timeout of zero, below zero or not a number
// falls back to its default, and element names are case-sensitive, so a lower-case sunucu is not
// read.
TEST(GatewaySettingsTest, ElementValuesAndDefaults) {
  const struct {
    const char* xml;
    std::string url, ns;
    // Seconds: the limit for connecting, then the limit for the whole call.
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
    // Stops on a typing error in the table, which could otherwise pass for a case that expects the
    // defaults.
    ASSERT_TRUE(document.load_string(c.xml));
    const TGatewaySettings settings = ReadGatewaySettings(document.document_element());
    EXPECT_EQ(EndpointUrl(settings), c.url) << c.xml;
    EXPECT_EQ(settings.Namespace, c.ns) << c.xml;
    EXPECT_EQ(settings.BaglantiZamanAsimi, c.connect) << c.xml;
    EXPECT_EQ(settings.ZamanAsimi, c.total) << c.xml;
  }
  EXPECT_EQ(EndpointUrl(ReadGatewaySettings(pugi::xml_node())),
            "http://localhost/Quendrix/4.4/API/ApiService.asmx?WSDL");

  // A value that cannot be used keeps the default and is said to be wrong, once, by name.
  const struct {
    const char* xml;
    // Messages per packet are taken from 1 to 100000 and the answer limit from 1 to 4096 MiB. The
    // table tries both upper ends and one past them: 100000 is kept, 100001 becomes 1000.
    int paket, yanit;
    // In the order the reader checks the settings, not that of the document: the last case has
    // PaketBoyutu first in its XML but last among the problems.
    std::vector<std::string> problems;
  } sizes[] = {
      {"<Gateway/>", 1000, 64, {}},
      {"<Gateway><PaketBoyutu> 250 </PaketBoyutu><YanitSiniri>8</YanitSiniri></Gateway>", 250, 8, {}},
      {"<Gateway><PaketBoyutu>100000</PaketBoyutu><YanitSiniri>4096</YanitSiniri></Gateway>", 100000, 4096, {}},
      {"<Gateway><PaketBoyutu>0</PaketBoyutu><YanitSiniri>-1</YanitSiniri></Gateway>", 1000, 64,
       {"Ayar dosyası: Gateway/PaketBoyutu değeri '0' kullanılamaz (1 ile 100000 arasında bir tam sayı "
        "olmalı); 1000 kullanıldı",
        "Ayar dosyası: Gateway/YanitSiniri değeri '-1' kullanılamaz (1 ile 4096 arasında bir tam sayı "
        "olmalı); 64 MiB kullanıldı"}},
      {"<Gateway><PaketBoyutu>100001</PaketBoyutu><YanitSiniri>4097</YanitSiniri></Gateway>", 1000, 64,
       {"Ayar dosyası: Gateway/PaketBoyutu değeri '100001' kullanılamaz (1 ile 100000 arasında bir tam "
        "sayı olmalı); 1000 kullanıldı",
        "Ayar dosyası: Gateway/YanitSiniri değeri '4097' kullanılamaz (1 ile 4096 arasında bir tam sayı "
        "olmalı); 64 MiB kullanıldı"}},
      {"<Gateway><PaketBoyutu>-3</PaketBoyutu><ZamanAsimi>abc</ZamanAsimi>"
       "<BaglantiZamanAsimi>1.5</BaglantiZamanAsimi></Gateway>", 1000, 64,
       {"Ayar dosyası: Gateway/BaglantiZamanAsimi değeri '1.5' kullanılamaz (1 ile 2147483647 arasında bir "
        "tam sayı olmalı); 15 saniye kullanıldı",
        "Ayar dosyası: Gateway/ZamanAsimi değeri 'abc' kullanılamaz (1 ile 2147483647 arasında bir tam "
        "sayı olmalı); 120 saniye kullanıldı",
        "Ayar dosyası: Gateway/PaketBoyutu değeri '-3' kullanılamaz (1 ile 100000 arasında bir tam sayı "
        "olmalı); 1000 kullanıldı"}},
  };
  for (const auto& c : sizes) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(c.xml));
    // New for each case, since the whole list is compared and a leftover entry would fail the next
    // one.
    std::vector<std::string> problems;
    const TGatewaySettings settings = ReadGatewaySettings(document.document_element(), &problems);
    EXPECT_EQ(settings.PaketBoyutu, c.paket) << c.xml;
    EXPECT_EQ(settings.YanitSiniri, c.yanit) << c.xml;
    EXPECT_EQ(problems, c.problems) << c.xml;
  }
  // The limit is set in MiB and used in bytes: 64 shifted left by 20 is 67108864.
  EXPECT_EQ(MaxAnswerBytes(TGatewaySettings{}), 64u << 20);
}

}  // namespace
}  // namespace nvq
