// nvq-gateway-sim: the local stand-in for the SMS gateway (see --help).
#include <httplib.h>
#include <libxml/parser.h>

#include <algorithm>
#include <csignal>
#include <iostream>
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
  httplib::Server server;
  server.Get(kServicePath, [&](const httplib::Request& ARequest, httplib::Response& AResponse) {
    if (!ARequest.has_param("WSDL") && !ARequest.has_param("wsdl")) {
      AResponse.status = 405;
      AResponse.set_content("Send SOAP 1.2 calls with POST; GET ?WSDL for the description.\n",
                            "text/plain; charset=utf-8");
      return;
    }
    const std::string location = "http://" + ARequest.get_header_value("Host") + kServicePath;
    AResponse.set_content(WsdlText(options.Namespace, location), "text/xml; charset=utf-8");
  });
  server.Post(kServicePath, [&](const httplib::Request& ARequest, httplib::Response& AResponse) {
    TSimCall call;
    call.Target = ARequest.target;
    call.ContentType = ARequest.get_header_value("Content-Type");
    call.HasSoapAction = ARequest.has_header("SOAPAction");
    call.SoapAction = ARequest.get_header_value("SOAPAction");
    call.Body = ARequest.body;
    Answer(AResponse, HandleSoapCall(state, call));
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
