// The whole chain with the real programs: a purchase in a business database becomes a queued
// message (state 0), goes out through nvq-gateway-sim on loopback (state 1 with the gateway's
// message id) and comes back with its delivery report (state 3, Turkish explanation). One
// business database's failures leave the others served; one reached through ODBC is served
// alike.
#include <gtest/gtest.h>

#include "tests/support/business_db.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {
namespace {

constexpr const char* kBusinessData =
    "DELETE FROM tbQZNSonKontrol;"
    "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, gecikmis_odeme) "
    "VALUES ('2026-12-15 09:00:00.000', '2026-12-15 00:00:00.000', '2026-12-15 00:00:00.000', "
    "'2026-12-15 00:00:00.000');"
    "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) "
    "VALUES (1, 'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, teşekkürler & iyi günler', 0, 0);"
    "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES "
    "(1, 'Şükrü', 'Güneş', '+90 532 123 45 67'), (2, 'Can', 'Öz', '0216 345 67 89');"
    "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, lToplamMiktar) VALUES "
    "(100, 1, '2026-12-15 09:30:00.000', 250, 1), (101, 2, '2026-12-15 09:31:00.000', 80, 1);";

class DeliveryChain : public ::testing::Test {
 protected:
  void AddBusiness(const std::string& name, const std::string& user, const std::string& password) {
    FInstall.AddBusinessDb(name);
    RunSql(FInstall.DbPath(name), std::string(kBusinessData) +
                                      "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, "
                                      "originator, sms_tipi) VALUES ('" + user + "', '" + password +
                                      "', 'CG1', 'JOB7', 'NVQ', 0);");
  }
  void UseGateway(const GatewaySimProcess& sim) {
    FInstall.WriteSettings(PostillaInstall::ControlVeriTabani() + "<Gateway><Sunucu>" + sim.HostPort() +
                           "</Sunucu><BaglantiZamanAsimi>5</BaglantiZamanAsimi><ZamanAsimi>20</ZamanAsimi></Gateway>");
  }
  void Run(const std::string& at) {
    const ProgramResult run = FInstall.Run(at);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_EQ(FInstall.LogText(), "\r\n");
  }
  // "gsm|durum|rapor_id|aciklama" of every queue row, in id order.
  std::vector<std::string> Queue(const std::string& name) {
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(SqliteSettings(FInstall.DataFolder(), name), clock);
    connection->Connect();
    std::vector<std::string> rows;
    for (db::ResultSet r = connection->Query("SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
      rows.push_back(r.AsString("gsm") + "|" + r.AsString("durum") + "|" + r.AsString("rapor_id") + "|" +
                     r.AsString("aciklama"));
    return rows;
  }
  int Count(const std::string& name, const std::string& table) {
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(SqliteSettings(FInstall.DataFolder(), name), clock);
    connection->Connect();
    return static_cast<int>(connection->Query("SELECT COUNT(*) AS n FROM " + table).AsInteger("n"));
  }

  PostillaInstall FInstall;
};

TEST_F(DeliveryChain, PurchaseIsQueuedSentAndReportedOnce) {
  GatewaySimProcess sim({"--account", "magaza:gizli", "--report-delay", "1", "--http-500=SendBulkSMS"});
  UseGateway(sim);
  AddBusiness("firma1", "magaza", "gizli");

  // The gateway fails the send: the message waits in state 0; the unusable number got nothing.
  Run("2026-12-15 10:00:00");
  EXPECT_EQ(Queue("firma1"), (std::vector<std::string>{"+905321234567|0||"}));
  EXPECT_EQ(Count("firma1", "tbQZNAlisverisGonderilen"), 1);

  // Sent: state 1 with the gateway's message id; the report is not there yet.
  sim.Misbehave({});
  Run("2026-12-15 10:05:00");
  std::vector<std::string> queue = Queue("firma1");
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].rfind("+905321234567|1|1|", 0), 0u) << queue[0];

  // Reported: state 3 with the Turkish explanation of OPN.
  Run("2026-12-15 10:10:00");
  EXPECT_EQ(Queue("firma1"), (std::vector<std::string>{"+905321234567|3|1|İletildi."}));

  // The gateway received the text once, with the template filled and the ampersand intact.
  SimState state = sim.State();
  ASSERT_EQ(state.messages.size(), 1u);
  EXPECT_EQ(state.messages[0].text, "Sayın Şükrü Güneş, teşekkürler &amp; iyi günler");
  EXPECT_EQ(state.messages[0].cg, "CG1");

  // Moving the purchase mark back messages nothing twice.
  RunSql(FInstall.DbPath("firma1"), "UPDATE tbQZNSonKontrol SET alisveris_sonrasi = '2026-01-01 00:00:00.000';");
  Run("2026-12-15 10:15:00");
  EXPECT_EQ(Queue("firma1").size(), 1u);
  EXPECT_EQ(sim.State().messages.size(), 1u);
}

TEST_F(DeliveryChain, OneDatabasesGatewayTroubleLeavesTheOthersServed) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  UseGateway(sim);
  AddBusiness("reddedilen", "magaza", "yanlis");  // login refused
  AddBusiness("eksik", "magaza", "gizli");
  RunSql(FInstall.DbPath("eksik"), "ALTER TABLE tbQZNSMSAyarlari DROP COLUMN sms_tipi;");
  AddBusiness("firma1", "magaza", "gizli");

  Run("2026-12-15 10:00:00");
  EXPECT_EQ(Queue("reddedilen"), (std::vector<std::string>{"+905321234567|0||"}));
  EXPECT_EQ(Queue("eksik"), (std::vector<std::string>{"+905321234567|0||"}));
  EXPECT_EQ(Queue("firma1"), (std::vector<std::string>{"+905321234567|3|1|İletildi."}));
  EXPECT_EQ(sim.State().refusedLogins, 1);
}

// The same chain with the business database reached through the ODBC backend (the driver
// manager and the SQLite ODBC driver), as a SQL Server database would be.
TEST_F(DeliveryChain, BusinessDatabaseReachedThroughOdbcIsServedAlike) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  UseGateway(sim);
  AddBusiness("firma1", "magaza", "gizli");
  RunSql(FInstall.ControlDb(), "UPDATE tbQZNVeriTabani SET sunucu = 'odbc:Driver=SQLite3;Database=" +
                                   FInstall.DbPath("firma1") + "', veritabani = NULL;");

  Run("2026-12-15 10:00:00");
  EXPECT_EQ(Queue("firma1"), (std::vector<std::string>{"+905321234567|3|1|İletildi."}));
  EXPECT_EQ(Count("firma1", "tbQZNAlisverisGonderilen"), 1);
  Run("2026-12-15 10:05:00");
  EXPECT_EQ(Queue("firma1").size(), 1u);
  ASSERT_EQ(sim.State().messages.size(), 1u);
  EXPECT_EQ(sim.State().messages[0].text, "Sayın Şükrü Güneş, teşekkürler &amp; iyi günler");
}

}  // namespace
}  // namespace nvq::test
