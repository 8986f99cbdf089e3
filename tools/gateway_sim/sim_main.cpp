// nvq-gateway-sim: the local stand-in for the SMS gateway (see --help).
#include <httplib.h>
#include <libxml/parser.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>

#include "tools/gateway_sim/sim_options.h"
#include "tools/gateway_sim/sim_soap.h"
#include "tools/gateway_sim/sim_state.h"

using namespace nvq::sim;

namespace {

void Answer(httplib::Response& AResponse, const TSimAnswer& AAnswer) {
  AResponse.status = AAnswer.Status;
  if (AAnswer.PaddingBytes == 0) {
    AResponse.set_content(AAnswer.Body, AAnswer.ContentType.c_str());
    return;
  }
  // Streamed in pieces: the blanks go before the end tag of the envelope's Body.
  const size_t cut = AAnswer.Body.rfind("</soap:Body>");
  const std::string head = AAnswer.Body.substr(0, cut), tail = AAnswer.Body.substr(cut);
  const size_t padding = AAnswer.PaddingBytes;
  AResponse.set_chunked_content_provider(
      AAnswer.ContentType, [head, tail, padding, sent = size_t{0}](size_t, httplib::DataSink& ASink) mutable {
        static const std::string blanks(64 * 1024, ' ');
        if (sent == 0 && !ASink.write(head.data(), head.size())) return false;
        if (sent < padding) {
          const size_t piece = std::min(blanks.size(), padding - sent);
          sent += piece;
          return ASink.write(blanks.data(), piece);
        }
        ASink.write(tail.data(), tail.size());
        ASink.done();
        return true;
      });
}

void ServeState(TSimState& AState, httplib::Response& AResponse) {
  AResponse.set_content(AState.StateXml(), "application/xml; charset=utf-8");
}

// What the server knows of the connection the current thread serves: a connection is served
// by one thread from its accept to its close.
thread_local int tRequestsOnConnection = 0;
thread_local bool tConnectionCounted = false;

// The server's worker threads; each connection starts with fresh per-connection state. Kept
// connections hold a thread each while they idle, hence more threads than httplib's default.
class TConnectionQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> AServe) override {
    FPool.enqueue([Serve = std::move(AServe)] {
      tRequestsOnConnection = 0;
      tConnectionCounted = false;
      Serve();
    });
  }
  void shutdown() override { FPool.shutdown(); }

 private:
  httplib::ThreadPool FPool{64};
};

uint16_t PortOf(const sockaddr_storage& AAddress) {
  if (AAddress.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(AAddress).sin_port);
  if (AAddress.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(AAddress).sin6_port);
  return 0;
}

// --hang-up: closes the connection of ARequest without a byte of answer. httplib does not
// hand out the socket, so it is found among the process's sockets by its two ports.
void HangUp(const httplib::Request& ARequest) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
      continue;
    if (PortOf(local) == ARequest.local_port && PortOf(peer) == ARequest.remote_port) {
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  TSimOptions options;
  try {
    options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "nvq-gateway-sim: " << error.what() << "\n";
    return 2;
  }
  if (options.Help) {
    std::cout << HelpText();
    return 0;
  }

  xmlInitParser();
  TSimState state(options);
  const bool tls = !options.TlsCert.empty();
  std::unique_ptr<httplib::Server> served;
  if (tls)
    served = std::make_unique<httplib::SSLServer>(options.TlsCert.c_str(), options.TlsKey.c_str());
  else
    served = std::make_unique<httplib::Server>();
  httplib::Server& server = *served;
  if (!server.is_valid()) {
    std::cerr << "nvq-gateway-sim: cannot use the certificate " << options.TlsCert << " and key "
              << options.TlsKey << "\n";
    return 2;
  }
  server.new_task_queue = [] { return new TConnectionQueue; };
  // A real gateway's web server keeps a connection for minutes and any number of requests,
  // and does not hold an answer's body back behind its headers (httplib writes them apart,
  // which with Nagle's rule waits out the client's delayed acknowledgement on a kept
  // connection).
  server.set_keep_alive_max_count(1'000'000);
  server.set_keep_alive_timeout(120);
  server.set_tcp_nodelay(true);
  server.Get(kServicePath, [&](const httplib::Request& ARequest, httplib::Response& AResponse) {
    if (!ARequest.has_param("WSDL") && !ARequest.has_param("wsdl")) {
      AResponse.status = 405;
      AResponse.set_content("Send SOAP 1.2 calls with POST; GET ?WSDL for the description.\n",
                            "text/plain; charset=utf-8");
      return;
    }
    const std::string location =
        (tls ? "https://" : "http://") + ARequest.get_header_value("Host") + kServicePath;
    AResponse.set_content(WsdlText(options.Namespace, location), "text/xml; charset=utf-8");
  });
  server.Post(kServicePath, [&](const httplib::Request& ARequest, httplib::Response& AResponse) {
    TSimCall call;
    call.Target = ARequest.target;
    call.ContentType = ARequest.get_header_value("Content-Type");
    call.HasSoapAction = ARequest.has_header("SOAPAction");
    call.SoapAction = ARequest.get_header_value("SOAPAction");
    call.Body = ARequest.body;
    call.KeptConnection = ++tRequestsOnConnection > 1;
    if (!tConnectionCounted) {
      tConnectionCounted = true;
      state.CountConnection();
    }
    const TSimAnswer answer = HandleSoapCall(state, call);
    if (answer.HangUp) HangUp(ARequest);
    Answer(AResponse, answer);
  });
  server.Get("/sim/state", [&](const httplib::Request&, httplib::Response& AResponse) {
    ServeState(state, AResponse);
  });
  server.Post("/sim/state", [&](const httplib::Request&, httplib::Response& AResponse) {
    ServeState(state, AResponse);
  });
  server.Post("/sim/control", [&](const httplib::Request& ARequest, httplib::Response& AResponse) {
    TMisbehaviour misbehaviour;
    std::istringstream lines(ARequest.body);
    std::string line;
    try {
      while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && !misbehaviour.Add(line))
          throw std::invalid_argument("not a misbehaviour: " + line);
      }
    } catch (const std::exception& error) {
      AResponse.status = 400;
      AResponse.set_content(std::string(error.what()) + "\n", "text/plain; charset=utf-8");
      return;
    }
    state.SetMisbehaviour(std::move(misbehaviour));
    AResponse.set_content("ok\n", "text/plain; charset=utf-8");
  });

  const int port = options.Port == 0 ? server.bind_to_any_port(options.Host)
                                     : (server.bind_to_port(options.Host, options.Port) ? options.Port : -1);
  if (port <= 0) {
    std::cerr << "nvq-gateway-sim: cannot listen on " << options.Host << ":" << options.Port << "\n";
    return 1;
  }
  // A client that hangs up early must not end the stand-in; SIGTERM and SIGINT end it.
  std::signal(SIGPIPE, SIG_IGN);
  std::cout << "listening on " << options.Host << ":" << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
