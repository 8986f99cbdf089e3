// THttpTransport: the one HTTP operation the SOAP binding needs (POST a body, get the status
// and the body back), behind an interface so the binding does not depend on libcurl and a
// transport can be wrapped or replaced. MakeCurlTransport gives the real one.
#pragma once

#include <memory>
#include <string>

namespace nvq {

struct THttpResponse {
  long Status = 0;
  std::string Body;
};

class THttpTransport {
 public:
  virtual ~THttpTransport() = default;
  // Posts ABody to AUrl with the given Content-Type and no other header of the caller's.
  // Any HTTP status is returned, not raised. Throws TGatewayError when no answer arrives
  // (no connection, time-out, TLS failure ...), naming the cause.
  virtual THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                             const std::string& ABody) = 0;
};

// libcurl transport: AConnectTimeout seconds to connect, ATotalTimeout for the whole call;
// http and https only, certificates checked, proxies taken from the environment.
std::unique_ptr<THttpTransport> MakeCurlTransport(int AConnectTimeout, int ATotalTimeout);

}  // namespace nvq
