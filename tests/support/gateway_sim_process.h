// GatewaySimProcess: the real nvq-gateway-sim (from NVQ_BIN_DIR) as a child process on a free
// loopback port, for suites and benchmarks: start it with options, read back what it kept,
// change its misbehaviour while it runs, and stop it (also on destruction).
// Header-only so that the benchmarks, which link no test support, use the same code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/gateway_settings.h"
#include "gateway/http_transport.h"

extern char** environ;

namespace nvq::test {

struct SimRequest {
  std::string operation, target, contentType, soapAction, data;
  bool hasSoapAction = false;
};

struct SimMessage {
  int msgid = 0;
  std::string eid, ta, text, user, jid, cg, pdate, code;
  int reportCount = 0;
};

struct SimState {
  int logins = 0;
  int refusedLogins = 0;
  std::vector<SimRequest> requests;
  std::vector<SimMessage> messages;
};

class GatewaySimProcess {
 public:
  // Starts the stand-in with "--port 0" and AOptions; throws std::runtime_error when it does
  // not report its port within ten seconds.
  explicit GatewaySimProcess(const std::vector<std::string>& AOptions = {}) {
    int fds[2];
    // Close-on-exec, so that no other child keeps this stand-in's pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {std::string(NVQ_BIN_DIR) + "/nvq-gateway-sim", "--port", "0"};
    args.insert(args.end(), AOptions.begin(), AOptions.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FOutput = fds[0];
    if (spawned != 0) {
      close(FOutput);
      throw std::runtime_error("cannot start " + args[0]);
    }
    const std::string line = FirstLine();
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
      Stop();
      throw std::runtime_error("nvq-gateway-sim did not start: '" + line + "'");
    }
    FPort = std::atoi(line.c_str() + prefix.size());
  }
  ~GatewaySimProcess() { Stop(); }
  GatewaySimProcess(const GatewaySimProcess&) = delete;
  GatewaySimProcess& operator=(const GatewaySimProcess&) = delete;

  int Port() const { return FPort; }
  pid_t Pid() const { return FPid; }
  // "127.0.0.1:PORT", the form the Sunucu setting takes.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(FPort); }
  // Gateway settings that reach this stand-in, with short time-outs for tests.
  TGatewaySettings Settings(int ATimeoutSeconds = 10) const {
    TGatewaySettings settings;
    settings.Sunucu = HostPort();
    settings.BaglantiZamanAsimi = 5;
    settings.ZamanAsimi = ATimeoutSeconds;
    return settings;
  }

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
    pugi::xml_document document;
    // Without end-of-line folding, so request documents keep their CR LF.
    if (response.Status != 200 ||
        !document.load_string(response.Body.c_str(), pugi::parse_default & ~pugi::parse_eol))
      throw std::runtime_error("sim state unreadable");
    const pugi::xml_node root = document.child("sim");
    SimState state;
    state.logins = root.attribute("logins").as_int();
    state.refusedLogins = root.attribute("refused_logins").as_int();
    for (const pugi::xml_node node : root.child("requests").children("request"))
      state.requests.push_back({node.attribute("operation").value(), node.attribute("target").value(),
                                node.attribute("content_type").value(),
                                node.attribute("soap_action").value(), node.child_value(),
                                node.attribute("has_soap_action").as_bool()});
    for (const pugi::xml_node node : root.child("messages").children("message"))
      state.messages.push_back({node.attribute("msgid").as_int(), node.attribute("eid").value(),
                                node.attribute("ta").value(), node.attribute("text").value(),
                                node.attribute("user").value(), node.attribute("jid").value(),
                                node.attribute("cg").value(), node.attribute("pdate").value(),
                                node.attribute("code").value(),
                                node.attribute("report_count").as_int()});
    return state;
  }

  // Ends the process; its port is closed afterwards. Harmless when already stopped.
  void Stop() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int status = 0;
      waitpid(FPid, &status, 0);
      FPid = -1;
    }
    if (FOutput >= 0) {
      close(FOutput);
      FOutput = -1;
    }
  }

 private:
  std::string FirstLine() const {
    std::string line;
    char c = 0;
    while (line.size() < 200) {
      pollfd ready{FOutput, POLLIN, 0};
      if (poll(&ready, 1, 10'000) <= 0 || read(FOutput, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  THttpResponse Call(const std::string& APath, const std::string& ABody) const {
    return MakeCurlTransport(5, 60, size_t{1} << 30)->Post("http://" + HostPort() + APath,
                                          "text/plain; charset=utf-8", ABody);
  }

  pid_t FPid = -1;
  int FOutput = -1;
  int FPort = 0;
};

}  // namespace nvq::test
