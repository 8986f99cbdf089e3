// THttpTransport: the one HTTP operation the SOAP binding needs (POST a body, get the status
// and the body back), behind an interface so the binding does not depend on libcurl and a
// transport can be wrapped or replaced. MakeCurlTransport gives the real one.
#pragma once

#include <memory>
#include <string>

namespace nvq {

struct THttpResponse {
  long Status = 0;
  std::string ContentType;  // the answer's Content-Type header, "" when it has none
  std::string Body;
};

class THttpTransport {
 public:
  virtual ~THttpTransport() = default;
  // Posts ABody to AUrl with the given Content-Type and no other header of the caller's.
  // Any HTTP status is returned, not raised. Throws TGatewayError when no answer arrives,
  // naming the cause: gfNotSent when no byte of the request left (name not resolved,
  // connection refused, TLS handshake failed ...), else gfInDoubt (time-out while sending or
  // waiting, connection lost, an answer body longer than the transport's limit).
  virtual THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                             const std::string& ABody) = 0;
};

// libcurl transport: AConnectTimeout seconds to connect, ATotalTimeout for the whole call,
// answer bodies of at most AMaxAnswerBytes (a longer one is cut off as it arrives, so memory
// never grows past the limit); http and https only, certificates checked, proxies taken from
// the environment.
std::unique_ptr<THttpTransport> MakeCurlTransport(int AConnectTimeout, int ATotalTimeout,
                                                  size_t AMaxAnswerBytes);

}  // namespace nvq
