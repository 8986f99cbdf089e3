// TGatewayError: every failure of a gateway exchange (transport, HTTP status, SOAP fault,
// an answer that cannot be used), with what the failure says about the request: whether the
// gateway may have carried it out. Its text is meant for an administrator and never holds a
// password or a login token.
#pragma once

#include <stdexcept>
#include <string>

namespace nvq {

// What a failed call tells about its request.
enum class TGatewayFailure {
  // No byte of the request left this machine (name not resolved, connection refused, TLS
  // handshake failed ...), or it was a login that failed before anything was sent: trying
  // again later is safe.
  gfNotSent,
  // The gateway answered that it refused the request without carrying it out (an HTTP 4xx
  // status, a SOAP fault of the sender): trying again later is safe.
  gfRefused,
  // The request may have reached the gateway and been carried out, but its answer was lost,
  // late, too large, unreadable or a failure of the gateway's own: repeating it could
  // deliver its messages twice.
  gfInDoubt,
};

class TGatewayError : public std::runtime_error {
 public:
  explicit TGatewayError(const std::string& AMessage,
                         TGatewayFailure AFailure = TGatewayFailure::gfInDoubt)
      : std::runtime_error(AMessage), FFailure(AFailure) {}

  TGatewayFailure Failure() const { return FFailure; }
  // True when the request may have been carried out.
  bool InDoubt() const { return FFailure == TGatewayFailure::gfInDoubt; }

 private:
  TGatewayFailure FFailure;
};

}  // namespace nvq
