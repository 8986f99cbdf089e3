// TDelayProxy: a TCP proxy on 127.0.0.1 that holds every piece of data for a set time in each
// direction before passing it on, to put a slow network between a client and a local server
// where netem cannot be used. A new connection costs a round trip before the client's first
// byte goes on, as TCP's handshake does. Bytes keep their order; a half-close is passed on
// after the data before it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace nvq::bench {

class TDelayProxy {
 public:
  // Listens on a free loopback port and forwards each connection to 127.0.0.1:ATargetPort,
  // AOneWay late in each direction (a round trip gains twice that). Throws std::runtime_error.
  TDelayProxy(int ATargetPort, std::chrono::milliseconds AOneWay);
  // Ends every connection and waits for the proxy's threads.
  ~TDelayProxy();
  TDelayProxy(const TDelayProxy&) = delete;
  TDelayProxy& operator=(const TDelayProxy&) = delete;

  int Port() const { return FPort; }

 private:
  void Accept();
  // Copies AFrom to ATo, each piece AOneWay after it arrived (or after ANotBefore, if later),
  // until AFrom ends.
  void Pump(int AFrom, int ATo, std::chrono::steady_clock::time_point ANotBefore) const;

  const int FTargetPort;
  const std::chrono::milliseconds FOneWay;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  std::mutex FLock;
  std::vector<int> FSockets;
  std::vector<std::thread> FThreads;
  std::thread FAcceptor;
};

}  // namespace nvq::bench
