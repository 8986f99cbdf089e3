// HTTP over libcurl: one easy handle per transport, kept with its connection from call to
// call, every return code checked.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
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

// Where a request body comes from. libcurl reads it through ReadBody and, to send the request
// again on a new connection after a kept one died unanswered, seeks back to its start.
struct TBodySource {
  const std::string* Body;
  TResend Resend;
  size_t Offset = 0;
  bool ResendRefused = false;
};

size_t ReadBody(char* ABuffer, size_t ASize, size_t ACount, void* ASource) {
  TBodySource& source = *static_cast<TBodySource*>(ASource);
  const size_t bytes = std::min(ASize * ACount, source.Body->size() - source.Offset);
  std::memcpy(ABuffer, source.Body->data() + source.Offset, bytes);
  source.Offset += bytes;
  return bytes;
}

// The peer may have read every byte handed over before it closed, and carried the request
// out: a request that must not go twice is not rewound once any of its body was taken.
int SeekBody(void* ASource, curl_off_t AOffset, int AOrigin) {
  TBodySource& source = *static_cast<TBodySource*>(ASource);
  if (AOrigin != SEEK_SET || AOffset != 0) return CURL_SEEKFUNC_CANTSEEK;
  if (source.Offset > 0 && source.Resend == TResend::rsNever) {
    source.ResendRefused = true;
    return CURL_SEEKFUNC_CANTSEEK;
  }
  source.Offset = 0;
  return CURL_SEEKFUNC_OK;
}

class TCurlTransport final : public THttpTransport {
 public:
  explicit TCurlTransport(const TCurlOptions& AOptions) : FOptions(AOptions) {
    InitCurlOnce();
    FHandle = curl_easy_init();
    if (!FHandle) throw TGatewayError("Ağ geçidi bağlantı hatası (curl_easy_init): bellek yetersiz",
                                 TGatewayFailure::gfNotSent);
    try {
      SetUp();
    } catch (...) {
      curl_easy_cleanup(FHandle);
      throw;
    }
  }
  ~TCurlTransport() override { curl_easy_cleanup(FHandle); }
  TCurlTransport(const TCurlTransport&) = delete;
  TCurlTransport& operator=(const TCurlTransport&) = delete;

  THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                     const std::string& ABody, TResend AResend) override {
    THttpResponse response;
    FError[0] = '\0';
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
    TBodySource source{&ABody, AResend};
    TBodySink sink{&response.Body, FOptions.MaxAnswerBytes};
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_URL, AUrl.c_str()), "CURLOPT_URL", FError);
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_HTTPHEADER, headerList.get()), "CURLOPT_HTTPHEADER");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(ABody.size())),
              "CURLOPT_POSTFIELDSIZE_LARGE");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_READDATA, &source), "CURLOPT_READDATA");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_SEEKDATA, &source), "CURLOPT_SEEKDATA");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, &sink), "CURLOPT_WRITEDATA");
    const CURLcode performed = curl_easy_perform(FHandle);
    // The handle outlives the call: nothing of it may point at this call's data afterwards.
    curl_easy_setopt(FHandle, CURLOPT_HTTPHEADER, nullptr);
    if (performed != CURLE_OK) {
      if (sink.TooLong || performed == CURLE_FILESIZE_EXCEEDED)
        throw TGatewayError("Ağ geçidinin yanıtı " + std::to_string(FOptions.MaxAnswerBytes) +
                            " bayt sınırını aştı; okunmadı");
      if (source.ResendRefused)
        throw TGatewayError("Ağ geçidi bağlantısı istek gönderildikten sonra yanıt vermeden "
                            "kapandı; istek tekrar gönderilmedi");
      CheckCurl(performed, "HTTP POST", FError,
                RequestLeft(source) ? TGatewayFailure::gfInDoubt : TGatewayFailure::gfNotSent);
    }
    CheckCurl(curl_easy_getinfo(FHandle, CURLINFO_RESPONSE_CODE, &response.Status),
              "CURLINFO_RESPONSE_CODE", "", TGatewayFailure::gfInDoubt);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(FHandle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
      response.ContentType = contentType;
    return response;
  }

 private:
  // What stays the same for every call of this transport.
  void SetUp() {
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, FError), "CURLOPT_ERRORBUFFER");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_NOSIGNAL, 1L), "CURLOPT_NOSIGNAL");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_PROTOCOLS_STR, "http,https"), "CURLOPT_PROTOCOLS_STR");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_POST, 1L), "CURLOPT_POST");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_READFUNCTION, &ReadBody), "CURLOPT_READFUNCTION");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_SEEKFUNCTION, &SeekBody), "CURLOPT_SEEKFUNCTION");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &AppendBody), "CURLOPT_WRITEFUNCTION");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_CONNECTTIMEOUT,
                               static_cast<long>(FOptions.ConnectTimeout)),
              "CURLOPT_CONNECTTIMEOUT");
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_TIMEOUT, static_cast<long>(FOptions.TotalTimeout)),
              "CURLOPT_TIMEOUT");
    // An announced length beyond the limit ends the call before the body is read.
    CheckCurl(curl_easy_setopt(FHandle, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(FOptions.MaxAnswerBytes)),
              "CURLOPT_MAXFILESIZE_LARGE");
    if (!FOptions.CaFile.empty())
      CheckCurl(curl_easy_setopt(FHandle, CURLOPT_CAINFO, FOptions.CaFile.c_str()), "CURLOPT_CAINFO");
  }

  // Whether any byte of the last request may have reached the connection: before the request
  // is written (no name, no connection, no TLS session) the gateway cannot have it.
  bool RequestLeft(const TBodySource& ASource) const {
    long headerBytes = 0;
    curl_off_t bodyBytes = 0;
    if (curl_easy_getinfo(FHandle, CURLINFO_REQUEST_SIZE, &headerBytes) != CURLE_OK ||
        curl_easy_getinfo(FHandle, CURLINFO_SIZE_UPLOAD_T, &bodyBytes) != CURLE_OK)
      return true;
    return headerBytes > 0 || bodyBytes > 0 || ASource.Offset > 0;
  }

  CURL* FHandle = nullptr;
  const TCurlOptions FOptions;
  char FError[CURL_ERROR_SIZE] = "";
};

}  // namespace

std::unique_ptr<THttpTransport> MakeCurlTransport(const TCurlOptions& AOptions) {
  return std::make_unique<TCurlTransport>(AOptions);
}

}  // namespace nvq
