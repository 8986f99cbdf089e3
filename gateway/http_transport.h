// THttpTransport: the one HTTP operation the SOAP binding needs (POST a body, get the status
// and the body back), behind an interface so the binding does not depend on libcurl and a
// transport can be wrapped (THttpTransportWrapper: tests lose, delay or refuse answers) or
// replaced. MakeCurlTransport gives the real one, which keeps its connection between calls.
#pragma once

#include <memory>
#include <string>

namespace nvq {

struct THttpResponse {
  long Status = 0;
  std::string ContentType;  // the answer's Content-Type header, "" when it has none
  std::string Body;
};

// Whether a transport may put a request on the wire a second time by itself.
enum class TResend {
  // Never: a second copy would do the work twice (a send request).
  rsNever,
  // Once more, on a new connection, when the kept connection it went out on closed before
  // any byte of the answer came: for a request whose second copy does no harm (a login, a
  // report query). This is how a connection the gateway let idle out is reopened.
  rsOnDeadConnection,
};

class THttpTransport {
 public:
  virtual ~THttpTransport() = default;
  // Posts ABody to AUrl with the given Content-Type and no other header of the caller's,
  // over the transport's kept connection when it has a live one. Any HTTP status is
  // returned, not raised. Throws TGatewayError when no answer arrives, naming the cause:
  // gfNotSent when no byte of the request left (name not resolved, connection refused, TLS
  // handshake failed ...), else gfInDoubt (time-out while sending or waiting, connection lost,
  // an answer body longer than the transport's limit). A request is sent twice only as
  // AResend allows.
  virtual THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                             const std::string& ABody, TResend AResend) = 0;
};

// Hands every call on to ATarget (not owned; it must outlive the wrapper). A test derives
// from it and overrides Post to make one call go wrong, keeping the rest real.
class THttpTransportWrapper : public THttpTransport {
 public:
  explicit THttpTransportWrapper(THttpTransport& ATarget) : FTarget(ATarget) {}
  THttpTransport& Target() const { return FTarget; }
  THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                     const std::string& ABody, TResend AResend) override {
    return FTarget.Post(AUrl, AContentType, ABody, AResend);
  }

 private:
  THttpTransport& FTarget;
};

struct TCurlOptions {
  int ConnectTimeout = 15;  // seconds to establish a connection
  int TotalTimeout = 120;   // seconds for a whole call
  // Answer bodies of at most this many bytes: a longer one is cut off as it arrives, so
  // memory never grows past the limit.
  size_t MaxAnswerBytes = size_t{64} << 20;
  // File of the certificates an https gateway's chain must lead to; "" for the system's.
  std::string CaFile;
};

// The libcurl transport: one handle, and with it one kept connection (and TLS session and
// certificate store), for every call; http and https only, certificates checked, proxies
// taken from the environment. Not for two threads at once: each worker makes its own.
std::unique_ptr<THttpTransport> MakeCurlTransport(const TCurlOptions& AOptions);

}  // namespace nvq
