// GatewaySimProcess: the real nvq-gateway-sim (from NVQ_BIN_DIR) as a child process on a free
// loopback port, for suites and benchmarks: start it with options, read back what it kept
// (ParseSimState reads the same state document of an in-process stand-in), change its
// misbehaviour while it runs, and stop it (also on destruction).
// Header-only so that the benchmarks, which link no test support, use the same code.
#pragma once

#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/api_service.h"
#include "gateway/gateway_settings.h"
#include "gateway/http_transport.h"
#include "tests/support/stand_in_process.h"

namespace nvq::test {

struct SimRequest {
  std::string operation, target, contentType, soapAction, data;
  bool hasSoapAction = false;
};

struct SimMessage {
  long long msgid = 0;
  std::string eid, ta, text, user, jid, cg, pdate, code;
  int reportCount = 0;
};

struct SimState {
  int logins = 0;
  int refusedLogins = 0;
  int connections = 0;  // connections that carried service calls
  std::vector<SimRequest> requests;
  std::vector<SimMessage> messages;
};

// Reads the stand-in's state document (GET /sim/state); throws std::runtime_error when it
// cannot.
inline SimState ParseSimState(const std::string& AXml) {
  pugi::xml_document document;
  // Without end-of-line folding, so request documents keep their CR LF.
  if (!document.load_string(AXml.c_str(), pugi::parse_default & ~pugi::parse_eol))
    throw std::runtime_error("sim state unreadable");
  const pugi::xml_node root = document.child("sim");
  SimState state;
  state.logins = root.attribute("logins").as_int();
  state.refusedLogins = root.attribute("refused_logins").as_int();
  state.connections = root.attribute("connections").as_int();
  for (const pugi::xml_node node : root.child("requests").children("request"))
    state.requests.push_back({node.attribute("operation").value(), node.attribute("target").value(),
                              node.attribute("content_type").value(),
                              node.attribute("soap_action").value(), node.child_value(),
                              node.attribute("has_soap_action").as_bool()});
  for (const pugi::xml_node node : root.child("messages").children("message"))
    state.messages.push_back({node.attribute("msgid").as_llong(), node.attribute("eid").value(),
                              node.attribute("ta").value(), node.attribute("text").value(),
                              node.attribute("user").value(), node.attribute("jid").value(),
                              node.attribute("cg").value(), node.attribute("pdate").value(),
                              node.attribute("code").value(),
                              node.attribute("report_count").as_int()});
  return state;
}

class GatewaySimProcess {
 public:
  // Starts the stand-in with "--port 0" and AOptions; throws std::runtime_error when it does
  // not report its port within ten seconds. With "--tls-cert FILE" it serves https, and
  // State and Misbehave trust FILE.
  explicit GatewaySimProcess(const std::vector<std::string>& AOptions = {})
      : FProcess("nvq-gateway-sim", AOptions) {
    for (size_t i = 0; i + 1 < AOptions.size(); ++i)
      if (AOptions[i] == "--tls-cert") FCertificate = AOptions[i + 1];
  }
  int Port() const { return FProcess.Port(); }
  pid_t Pid() const { return FProcess.Pid(); }
  // "127.0.0.1:PORT", the form the Sunucu setting takes.
  std::string HostPort() const { return FProcess.HostPort(); }
  // Gateway settings that reach this stand-in, with short time-outs for tests.
  TGatewaySettings Settings(int ATimeoutSeconds = 10) const {
    TGatewaySettings settings;
    settings.Sunucu = HostPort();
    settings.BaglantiZamanAsimi = 5;
    settings.ZamanAsimi = ATimeoutSeconds;
    return settings;
  }
  // A gateway client of its own (one kept connection) for ASettings, by default Settings().
  std::unique_ptr<ApiServiceSoap> Client(const TGatewaySettings& ASettings) const {
    return BindApiService(EndpointUrl(ASettings), ASettings);
  }
  std::unique_ptr<ApiServiceSoap> Client() const { return Client(Settings()); }

  // Replaces the misbehaviour flags (as on the command line, e.g. "--soap-fault=Report");
  // an empty list makes the stand-in behave again.
  void Misbehave(const std::vector<std::string>& AFlags) const {
    std::string body;
    for (const std::string& flag : AFlags) body += flag + "\n";
    const THttpResponse response = Call("/sim/control", body);
    if (response.Status != 200) throw std::runtime_error("sim refused control: " + response.Body);
  }

  SimState State() const {
    const THttpResponse response = Call("/sim/state", "");
    if (response.Status != 200) throw std::runtime_error("sim state unreadable");
    return ParseSimState(response.Body);
  }

  // Ends the process; its port is closed afterwards. Harmless when already stopped.
  void Stop() { FProcess.Stop(); }

 private:
  THttpResponse Call(const std::string& APath, const std::string& ABody) const {
    return MakeCurlTransport({5, 60, size_t{1} << 30, FCertificate})
        ->Post((FCertificate.empty() ? "http://" : "https://") + HostPort() + APath,
               "text/plain; charset=utf-8", ABody, TResend::rsOnDeadConnection);
  }

  StandInProcess FProcess;
  std::string FCertificate;
};

}  // namespace nvq::test
