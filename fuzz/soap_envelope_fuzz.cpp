// Fuzz target: the SOAP 1.2 answer envelope, read for the operations the system calls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway/soap_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string body(reinterpret_cast<const char*>(AData), ASize);
  for (const char* operation : {"ApiLogin", "SendBulkSMS", "Report"}) nvq::ParseSoapAnswer(body, operation);
  return 0;
}
