// Gateway over TLS with a 30 ms round trip: the delivery of ROWS waiting rows (sent in slices
// of 1,000, then reported) against the https stand-in behind a proxy that delays every byte
// 15 ms each way, two ways:
//  - one new connection per slice: a fresh libcurl client for every exchange (login and call),
//    each reading the system's certificate bundle again, as every exchange once did;
//  - the kept connection: one client for the run, as TPostilla makes it.
// Printed per 1,000 rows: wall time and client CPU (medians), and the connections the
// stand-in counted. The client trusts the system's bundle plus the stand-in's certificate.
// Usage: gateway_tls_bench [ROWS] [ROUNDS]   (defaults 10000 and 3)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "bench/support/bench_support.h"
#include "bench/support/delay_proxy.h"
#include "db/sqlite_connection.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/tls_certificate.h"

namespace {

constexpr int kSlice = 1000;
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// A new libcurl client at the start of every exchange (its login), as if bound per exchange.
class TFreshPerExchange final : public nvq::THttpTransport {
 public:
  explicit TFreshPerExchange(nvq::TCurlOptions AOptions) : FOptions(std::move(AOptions)) {}
  nvq::THttpResponse Post(const std::string& AUrl, const std::string& AContentType,
                          const std::string& ABody, nvq::TResend AResend) override {
    if (!FCurrent || AContentType.find("ApiLogin\"") != std::string::npos)
      FCurrent = nvq::MakeCurlTransport(FOptions);
    return FCurrent->Post(AUrl, AContentType, ABody, AResend);
  }

 private:
  const nvq::TCurlOptions FOptions;
  std::unique_ptr<nvq::THttpTransport> FCurrent;
};

struct TFigures {
  nvq::bench::Measurement Run;
  int Connections = 0;
};

TFigures Deliver(const std::string& AFolder, int ARows, bool AKept, const nvq::test::TlsFiles& ATls,
                 const std::string& ABundle, const nvq::Clock& AClock) {
  nvq::bench::CreateWaitingQueue(AFolder, ARows);
  nvq::test::GatewaySimProcess sim({"--tls-cert", ATls.Certificate, "--tls-key", ATls.Key});
  const nvq::bench::TDelayProxy proxy(sim.Port(), std::chrono::milliseconds(15));
  nvq::TGatewaySettings settings;
  settings.Sunucu = "https://127.0.0.1:" + std::to_string(proxy.Port());
  nvq::TCurlOptions options;
  options.TotalTimeout = 600;
  options.CaFile = ABundle;
  TFigures figures;
  figures.Run = nvq::bench::MeasureInChild([&] {
    auto connection = nvq::db::MakeConnection(nvq::db::SqliteSettings(AFolder, "isletme"), AClock);
    connection->Connect();
    std::unique_ptr<nvq::THttpTransport> transport =
        AKept ? nvq::MakeCurlTransport(options) : std::make_unique<TFreshPerExchange>(options);
    nvq::ApiServiceSoap client(nvq::EndpointUrl(settings), settings.Namespace, std::move(transport));
    nvq::TSMSAyarlari account;
    account.KullaniciAdi = "bench";
    account.Parola = "bench";
    if (!nvq::TSMSGonder(*connection, account, client, kSlice, AClock).SMSGonder() ||
        !nvq::TSMSRapor(*connection, account, client, kSlice).RaporGetir())
      throw std::runtime_error("the gateway refused the run");
    if (connection->Query("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 3").AsInteger("n") != ARows)
      throw std::runtime_error("not every row was reported");
  });
  figures.Connections = sim.State().connections;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (rows <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: gateway_tls_bench [ROWS] [ROUNDS]\n");
    return 2;
  }
  try {
    const nvq::bench::ScratchFolder folder;
    const nvq::test::TlsFiles tls = nvq::test::MakeSelfSignedCertificate(folder.Path());
    const std::string bundle = folder.Path() + "/bundle.pem";
    {
      std::ofstream out(bundle);
      out << std::ifstream(kSystemBundle).rdbuf() << std::ifstream(tls.Certificate).rdbuf();
    }
    const nvq::FixedClock clock(nvq::DateTime::FromParts(2024, 5, 10, 12, 0));
    const double per = 1000.0 / rows;
    std::printf("%d rows, slices of %d, round trip 30 ms (15 ms each way), https, %d rounds\n", rows,
                kSlice, rounds);
    for (const bool kept : {false, true}) {
      std::vector<double> seconds, cpu;
      int connections = 0;
      for (int round = 0; round < rounds; ++round) {
        const TFigures figures = Deliver(folder.Path(), rows, kept, tls, bundle, clock);
        seconds.push_back(figures.Run.Seconds);
        cpu.push_back(figures.Run.CpuSeconds);
        connections = figures.Connections;
      }
      std::printf("%-36s %6.3f s per 1,000 rows (client CPU %.3f s), %d connections per run\n",
                  kept ? "kept connection (one per run):" : "new connection per slice:",
                  nvq::bench::Median(seconds) * per, nvq::bench::Median(cpu) * per, connections);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gateway_tls_bench: %s\n", error.what());
    return 1;
  }
}
