// The delaying proxy: one thread accepts, two threads a connection carry its directions.
#include "bench/support/delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <stdexcept>
#include <string>

namespace nvq::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Forwards loopback TCP connections to a target port and holds the bytes back to imitate a slower
// network. The constructor starts Accept on its own thread; Accept pairs each client with a new
// connection to the target and starts one Pump per direction. Pump stamps each chunk with a due
// time and keeps reading while earlier chunks wait, so the delay adds latency without serializing
// the traffic. Sockets and threads collect in shared lists until the destructor stops and joins
// everything.
sockaddr_in Loopback(int APort) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Without this the kernel could hold small chunks back and add a delay of its own to the
// configured one.
void NoDelay(int ASocket) {
  const int on = 1;
  setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool WriteAll(int ASocket, const std::string& AData) {
  for (size_t written = 0; written < AData.size();) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a signal that would kill the process.
    const ssize_t n = send(ASocket, AData.data() + written, AData.size() - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TDelayProxy::TDelayProxy(int ATargetPort, std::chrono::milliseconds AOneWay)
    : FTargetPort(ATargetPort), FOneWay(AOneWay) {
  FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose a free port, which getsockname then writes back into address.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(FListen, 64) != 0 || getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (FListen >= 0) close(FListen);
    throw std::runtime_error("the delaying proxy cannot listen");
  }
  FPort = ntohs(address.sin_port);
  FAcceptor = std::thread([this] { Accept(); });
}

TDelayProxy::~TDelayProxy() {
  FStopping = true;
  // Wakes the acceptor out of accept4. Once it is joined, no more sockets or threads can be added
  // to the lists.
  shutdown(FListen, SHUT_RDWR);
  FAcceptor.join();
  close(FListen);
  {
    std::lock_guard lock(FLock);
    for (const int socket : FSockets) shutdown(socket, SHUT_RDWR);
  }
  for (std::thread& thread : FThreads) thread.join();
  // Closing waits for the joins: a descriptor closed earlier could be reused while a pump still
  // works with its number.
  for (const int socket : FSockets) close(socket);
}

void TDelayProxy::Accept() {
  while (!FStopping) {
    const int client = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = Loopback(FTargetPort);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      close(client);
      if (server >= 0) close(server);
      continue;
    }
    NoDelay(client);
    NoDelay(server);
    // The handshake's round trip: the client's first bytes could not have left before it.
    const SteadyClock::time_point connected = SteadyClock::now() + 2 * FOneWay;
    std::lock_guard lock(FLock);
    FSockets.push_back(client);
    FSockets.push_back(server);
    FThreads.emplace_back([this, client, server, connected] { Pump(client, server, connected); });
    FThreads.emplace_back([this, client, server] { Pump(server, client, SteadyClock::time_point()); });
  }
}

void TDelayProxy::Pump(int AFrom, int ATo, SteadyClock::time_point ANotBefore) const {
  std::deque<std::pair<SteadyClock::time_point, std::string>> held;
  bool ended = false;
  char buffer[64 * 1024];
  while (!ended || !held.empty()) {
    int wait = -1;
    if (!held.empty()) {
      // Rounding up makes 0.4 ms left a 1 ms wait; rounding down would spin with zero waits. An
      // overdue chunk is clamped to 0, since a negative timeout means waiting forever.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(held.front().first - SteadyClock::now());
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    pollfd ready{AFrom, POLLIN, 0};
    // After the end of input AFrom would report ready at once, so poll then serves only as a sleep
    // until the next chunk is due.
    const int polled = ended ? (wait > 0 ? poll(nullptr, 0, wait) : 0) : poll(&ready, 1, wait);
    if (polled < 0 && errno != EINTR) break;
    if (!ended && polled > 0) {
      const ssize_t n = recv(AFrom, buffer, sizeof buffer, 0);
      if (n > 0)
        held.emplace_back(std::max(SteadyClock::now(), ANotBefore) + FOneWay,
                          std::string(buffer, static_cast<size_t>(n)));
      else if (n == 0 || errno != EINTR)
        ended = true;
    }
    // Due times never decrease, so checking the front is enough and the bytes keep their order.
    while (!held.empty() && held.front().first <= SteadyClock::now()) {
      if (!WriteAll(ATo, held.front().second)) return;
      held.pop_front();
    }
  }
  // Passes the end of input on only after all held chunks are written, and leaves the opposite
  // direction open.
  shutdown(ATo, SHUT_WR);
}

}  // namespace nvq::bench
