// The gateway stand-in in-process: TSimTransport answers as nvq-gateway-sim does (its strict
// SOAP checks, accounts, tokens and misbehaviours included) without a port, a thread or a
// wait; TInterceptingTransport sits in front of a transport and lets a test lose, delay or
// refuse chosen calls, and act in the middle of one (take a database lock while a send is out).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gateway/api_service.h"
#include "gateway/http_transport.h"
#include "tests/support/gateway_sim_process.h"

namespace nvq::sim {
class TSimState;
}

namespace nvq::test {

class TSimTransport final : public THttpTransport {
 public:
  // AOptions as nvq-gateway-sim takes them (no --port). Throws std::invalid_argument.
  explicit TSimTransport(const std::vector<std::string>& AOptions = {});
  ~TSimTransport() override;

  // Every call is carried out at once, as if over a fresh connection.
  THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                     const std::string& ABody, TResend AResend) override;
  // What the stand-in kept, as GatewaySimProcess::State gives it.
  SimState State() const;
  // Replaces the misbehaviour flags, as GatewaySimProcess::Misbehave does.
  void Misbehave(const std::vector<std::string>& AFlags);

 private:
  std::unique_ptr<sim::TSimState> FState;
};

// The operation of a SOAP 1.2 call, read from the action of its Content-Type.
std::string OperationOf(const std::string& AContentType);

// Hands every call on to its target unless OnCall says otherwise: OnCall gets the operation
// and a function that carries the call out over the target, and answers in its place.
class TInterceptingTransport final : public THttpTransportWrapper {
 public:
  using TForward = std::function<THttpResponse()>;
  using THandler = std::function<THttpResponse(const std::string& AOperation, const TForward& AForward)>;

  explicit TInterceptingTransport(THttpTransport& ATarget) : THttpTransportWrapper(ATarget) {}
  THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                     const std::string& ABody, TResend AResend) override;

  THandler OnCall;
};

// Handlers for OnCall. Each acts on the calls of AOperation and forwards the others.
// The call is carried out, and its answer lost: gfInDoubt, as a time-out or a dropped
// connection gives it (AText names the cause).
TInterceptingTransport::THandler LoseAnswer(const std::string& AOperation, const std::string& AText);
// The request never reaches the gateway: gfNotSent, as a refused connection gives it.
TInterceptingTransport::THandler NeverSent(const std::string& AOperation);
// The call is carried out, then AAfter runs before its answer comes back.
TInterceptingTransport::THandler AfterCall(const std::string& AOperation, std::function<void()> AAfter);

// A client bound to ATransport, posting to the default endpoint.
std::unique_ptr<ApiServiceSoap> ClientOver(THttpTransport& ATransport);

// The in-process stand-in with an intercepting transport in front and a client over both.
struct TInProcessGateway {
  explicit TInProcessGateway(const std::vector<std::string>& AOptions = {})
      : Sim(AOptions), Wire(Sim), Client(ClientOver(Wire)) {}
  TSimTransport Sim;
  TInterceptingTransport Wire;
  std::unique_ptr<ApiServiceSoap> Client;
};

}  // namespace nvq::test
