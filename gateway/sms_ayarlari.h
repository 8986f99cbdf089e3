// TSMSAyarlari: the gateway account of one business database, loaded from its
// tbQZNSMSAyarlari and copied by value into the sender and the report collector.
#pragma once

#include <string>

namespace nvq {

struct TSMSAyarlari {
  std::string KullaniciAdi;  // USR of the login
  std::string Parola;        // PWD of the login; never logged or shown
  std::string KanalKodu;     // CG of the send request
  std::string Developer;     // JID of the send and report requests
  std::string Version;       // kept empty; nothing reads it
  std::string Originator;    // loaded; not used by the gateway exchanges
  int SMSTipi = 0;           // loaded; not used by the gateway exchanges
};

}  // namespace nvq
