// TGatewaySettings: where the gateway is and how long a call may take, from the optional
// Gateway element of Settings.xml. Every value has a default, so a settings file without
// the element talks to a gateway on this machine.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace nvq {

struct TGatewaySettings {
  // Host with an optional port ("sms.example.com", "127.0.0.1:8080"), or a full base URL
  // starting with "http://" or "https://" (certificates are then checked).
  std::string Sunucu = "localhost";
  // The service namespace the gateway's description declares; actions are built from it.
  std::string Namespace = "http://tempuri.org/";
  // Seconds allowed to establish the connection, and for a whole call.
  int BaglantiZamanAsimi = 15;
  int ZamanAsimi = 120;
  // At most this many recipients in one send request, and messages in one report request.
  int PaketBoyutu = 1000;
  // MiB an answer body may take; a longer answer ends its call (a send then stays in doubt).
  int YanitSiniri = 64;
};

// YanitSiniri in bytes.
size_t MaxAnswerBytes(const TGatewaySettings& AGateway);

// The URL every request is posted to: "http://" + host + the service path with "?WSDL",
// or the given http(s) base (without its trailing slashes) + the same path and query.
std::string EndpointUrl(const TGatewaySettings& AGateway);

// Reads the children Sunucu, Namespace, BaglantiZamanAsimi, ZamanAsimi, PaketBoyutu and
// YanitSiniri (exact names, texts trimmed) of the Gateway element. An empty node, a missing
// child or an empty text keeps the default; a number that is not a positive whole number (or
// beyond its upper bound) keeps its default too, and with AProblems given is described there in
// the run log's words, naming the element, the value and the default used. Never throws.
TGatewaySettings ReadGatewaySettings(const pugi::xml_node& AGatewayElement,
                                     std::vector<std::string>* AProblems = nullptr);

}  // namespace nvq
