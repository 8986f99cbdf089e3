// TGatewayError: every failure of a gateway exchange (transport, HTTP status, SOAP fault,
// an answer that cannot be used). Its text is meant for an administrator and never holds
// a password or a login token.
#pragma once

#include <stdexcept>
#include <string>

namespace nvq {

class TGatewayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nvq
