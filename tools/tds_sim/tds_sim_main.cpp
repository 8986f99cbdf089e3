// nvq-tds-sim: the SQL Server stand-in that records what drivers put on the wire (see --help).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include "tools/tds_sim/tds_server.h"
#include "tools/tds_sim/tds_session.h"

using namespace nvq::tds;

// Exit codes tell the failures apart: 2 for options that do not parse, 1 for a server or socket
// that cannot be set up, 0 after printing the help. Once listening, the loop below leaves only
// through a failed accept.
int main(int argc, char** argv) {
  TSimOptions options;
  try {
    options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "nvq-tds-sim: " << error.what() << "\n";
    return 2;
  }
  if (options.Help) {
    std::cout << HelpText();
    return 0;
  }
  std::unique_ptr<TServer> server;
  try {
    server = std::make_unique<TServer>(options);
  } catch (const std::exception& error) {
    std::cerr << "nvq-tds-sim: " << error.what() << "\n";
    return 1;
  }

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.Port));
  const int yes = 1;
  // The || chain stops at the first step that fails. inet_pton takes a numeric IPv4 address only,
  // so "localhost" is refused. SO_REUSEADDR has to come before bind to let a restart reuse a port
  // with old connections in TIME_WAIT.
  if (listener < 0 || inet_pton(AF_INET, options.Host.c_str(), &address.sin_addr) != 1 ||
      setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    std::cerr << "nvq-tds-sim: cannot listen on " << options.Host << ":" << options.Port << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  // With port 0 the kernel picks the port, so the bound address is read back for the line printed
  // below.
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // A client that hangs up early must not end the stand-in; SIGTERM and SIGINT end it.
  std::signal(SIGPIPE, SIG_IGN);
  std::cout << "listening on " << options.Host << ":" << ntohs(address.sin_port) << std::endl;

  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      std::cerr << "nvq-tds-sim: accept failed: " << std::strerror(errno) << "\n";
      return 1;
    }
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // client is copied because each pass of the loop has its own; the session then owns that
    // descriptor. NextConnection runs on the new thread, so numbers follow the order in which
    // threads get there, not the order of accept.
    std::thread([&server, client] {
      TSession session(*server, client, server->NextConnection());
      session.Run();
    }).detach();
  }
}
