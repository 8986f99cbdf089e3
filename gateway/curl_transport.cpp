// HTTP over libcurl: one easy handle per transport, every return code checked.
#include <curl/curl.h>

#include <mutex>

#include "gateway/gateway_error.h"
#include "gateway/http_transport.h"

namespace nvq {
namespace {

// Throws with the operation and libcurl's own text (the detailed one when it has it).
// Failures of setting up a call come before anything is sent.
void CheckCurl(CURLcode ACode, const char* AOperation, const char* AErrorBuffer = "",
               TGatewayFailure AFailure = TGatewayFailure::gfNotSent) {
  if (ACode == CURLE_OK) return;
  const std::string detail = AErrorBuffer && *AErrorBuffer ? AErrorBuffer : curl_easy_strerror(ACode);
  throw TGatewayError(std::string("Ağ geçidi bağlantı hatası (") + AOperation + "): " + detail,
                      AFailure);
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { CheckCurl(curl_global_init(CURL_GLOBAL_DEFAULT), "curl_global_init"); });
}

// Where an answer body goes: at most Limit bytes are kept, and the transfer is aborted at
// the first piece that would pass it.
struct TBodySink {
  std::string* Body;
  size_t Limit;
  bool TooLong = false;
};

size_t AppendBody(char* AData, size_t ASize, size_t ACount, void* ASink) {
  TBodySink& sink = *static_cast<TBodySink*>(ASink);
  const size_t bytes = ASize * ACount;
  if (bytes > sink.Limit - sink.Body->size()) {
    sink.TooLong = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  sink.Body->append(AData, bytes);
  return bytes;
}

class TCurlTransport final : public THttpTransport {
 public:
  TCurlTransport(int AConnectTimeout, int ATotalTimeout, size_t AMaxAnswerBytes)
      : FConnectTimeout(AConnectTimeout), FTotalTimeout(ATotalTimeout), FMaxAnswerBytes(AMaxAnswerBytes) {
    InitCurlOnce();
    FHandle = curl_easy_init();
    if (!FHandle) throw TGatewayError("Ağ geçidi bağlantı hatası (curl_easy_init): bellek yetersiz",
                                 TGatewayFailure::gfNotSent);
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
        throw TGatewayError("Ağ geçidi bağlantı hatası (curl_slist_append): bellek yetersiz",
                            TGatewayFailure::gfNotSent);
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
    TBodySink sink{&response.Body, FMaxAnswerBytes};
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &AppendBody), "CURLOPT_WRITEFUNCTION");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, &sink), "CURLOPT_WRITEDATA");
    // An announced length beyond the limit ends the call before the body is read.
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(FMaxAnswerBytes)),
              "CURLOPT_MAXFILESIZE_LARGE");
    const CURLcode performed = curl_easy_perform(FHandle);
    if (performed != CURLE_OK) {
      if (sink.TooLong || performed == CURLE_FILESIZE_EXCEEDED)
        throw TGatewayError("Ağ geçidinin yanıtı " + std::to_string(FMaxAnswerBytes) +
                            " bayt sınırını aştı; okunmadı");
      CheckCurl(performed, "HTTP POST", error, RequestLeft() ? TGatewayFailure::gfInDoubt
                                                             : TGatewayFailure::gfNotSent);
    }
    CheckCurl(curl_easy_getinfo(FHandle, CURLINFO_RESPONSE_CODE, &response.Status),
              "CURLINFO_RESPONSE_CODE", "", TGatewayFailure::gfInDoubt);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(FHandle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
      response.ContentType = contentType;
    return response;
  }

 private:
  // Whether any byte of the last request was handed to the connection: before the request
  // is written (no name, no connection, no TLS session) the gateway cannot have it.
  bool RequestLeft() const {
    long headerBytes = 0;
    curl_off_t bodyBytes = 0;
    if (curl_easy_getinfo(FHandle, CURLINFO_REQUEST_SIZE, &headerBytes) != CURLE_OK ||
        curl_easy_getinfo(FHandle, CURLINFO_SIZE_UPLOAD_T, &bodyBytes) != CURLE_OK)
      return true;
    return headerBytes > 0 || bodyBytes > 0;
  }

  CURL* FHandle = nullptr;
  int FConnectTimeout;
  int FTotalTimeout;
  size_t FMaxAnswerBytes;
};

}  // namespace

std::unique_ptr<THttpTransport> MakeCurlTransport(int AConnectTimeout, int ATotalTimeout,
                                                  size_t AMaxAnswerBytes) {
  return std::make_unique<TCurlTransport>(AConnectTimeout, ATotalTimeout, AMaxAnswerBytes);
}

}  // namespace nvq
