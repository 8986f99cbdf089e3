// Fuzz target: the gateway's three answer documents (login, send, report) read from any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway/xml_documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string answer(reinterpret_cast<const char*>(AData), ASize);
  nvq::TLoginResult().LoadFromString(answer);
  nvq::TSendSMSResponse().LoadFromString(answer);
  nvq::TReportResponse().LoadFromString(answer);
  return 0;
}
