// HTTP over libcurl: one easy handle per transport, every return code checked.
#include <curl/curl.h>

#include <mutex>

#include "gateway/gateway_error.h"
#include "gateway/http_transport.h"

namespace nvq {
namespace {

// Throws with the operation and libcurl's own text (the detailed one when it has it).
void CheckCurl(CURLcode ACode, const char* AOperation, const char* AErrorBuffer = "") {
  if (ACode == CURLE_OK) return;
  const std::string detail = AErrorBuffer && *AErrorBuffer ? AErrorBuffer : curl_easy_strerror(ACode);
  throw TGatewayError(std::string("Ağ geçidi bağlantı hatası (") + AOperation + "): " + detail);
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { CheckCurl(curl_global_init(CURL_GLOBAL_DEFAULT), "curl_global_init"); });
}

size_t AppendBody(char* AData, size_t ASize, size_t ACount, void* ABody) {
  static_cast<std::string*>(ABody)->append(AData, ASize * ACount);
  return ASize * ACount;
}

class TCurlTransport final : public THttpTransport {
 public:
  TCurlTransport(int AConnectTimeout, int ATotalTimeout)
      : FConnectTimeout(AConnectTimeout), FTotalTimeout(ATotalTimeout) {
    InitCurlOnce();
    FHandle = curl_easy_init();
    if (!FHandle) throw TGatewayError("Ağ geçidi bağlantı hatası (curl_easy_init): bellek yetersiz");
  }
  ~TCurlTransport() override { curl_easy_cleanup(FHandle); }
  TCurlTransport(const TCurlTransport&) = delete;
  TCurlTransport& operator=(const TCurlTransport&) = delete;

  THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                     const std::string& ABody) override {
    THttpResponse response;
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    // An empty "Expect:" keeps libcurl from waiting for "100 Continue" before a large body.
    for (const std::string& header : {"Content-Type: " + AContentType, std::string("Expect:")}) {
      curl_slist* extended = curl_slist_append(headers, header.c_str());
      if (!extended) {
        curl_slist_free_all(headers);
        throw TGatewayError("Ağ geçidi bağlantı hatası (curl_slist_append): bellek yetersiz");
      }
      headers = extended;
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                          &curl_slist_free_all);
    curl_easy_reset(FHandle);
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, error), "CURLOPT_ERRORBUFFER");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_NOSIGNAL, 1L), "CURLOPT_NOSIGNAL");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_URL, AUrl.c_str()), "CURLOPT_URL", error);
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_PROTOCOLS_STR, "http,https"), "CURLOPT_PROTOCOLS_STR");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_POST, 1L), "CURLOPT_POST");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_POSTFIELDS, ABody.data()), "CURLOPT_POSTFIELDS");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(ABody.size())),
              "CURLOPT_POSTFIELDSIZE_LARGE");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_HTTPHEADER, headerList.get()), "CURLOPT_HTTPHEADER");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FConnectTimeout)),
              "CURLOPT_CONNECTTIMEOUT");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_TIMEOUT, static_cast<long>(FTotalTimeout)),
              "CURLOPT_TIMEOUT");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &AppendBody), "CURLOPT_WRITEFUNCTION");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, &response.Body), "CURLOPT_WRITEDATA");
    CheckCurl(curl_easy_perform(FHandle), "HTTP POST", error);
    CheckCurl(curl_easy_getinfo(FHandle, CURLINFO_RESPONSE_CODE, &response.Status),
              "CURLINFO_RESPONSE_CODE");
    return response;
  }

 private:
  CURL* FHandle = nullptr;
  int FConnectTimeout;
  int FTotalTimeout;
};

}  // namespace

std::unique_ptr<THttpTransport> MakeCurlTransport(int AConnectTimeout, int ATotalTimeout) {
  return std::make_unique<TCurlTransport>(AConnectTimeout, ATotalTimeout);
}

}  // namespace nvq
