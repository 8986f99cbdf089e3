// The whole chain with the real programs: a purchase in a business database becomes a queued
// message (state 0), goes out through nvq-gateway-sim on loopback (state 1 with the gateway's
// message id) and comes back with its delivery report (state 3, Turkish explanation). One
// business database's failures leave the others served; one reached through ODBC is served
// alike. Faults of the gateway and of the database never make a message go out twice, and a
// postilla killed at any moment neither loses nor repeats one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <random>
#include <thread>

#include "db/sqlite_connection.h"
#include "queue/sms_const.h"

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

// "gsm|durum|rapor_id|aciklama" of every queue row of a business database, in id order.
std::vector<std::string> QueueOf(const PostillaInstall& AInstall, const std::string& AName) {
  FixedClock clock(DateTime{});
  auto connection = db::MakeConnection(db::SqliteSettings(AInstall.DataFolder(), AName), clock);
  connection->Connect();
  std::vector<std::string> rows;
  for (db::ResultSet r = connection->Query("SELECT * FROM tbQZNListe ORDER BY id"); !r.Eof(); r.Next())
    rows.push_back(r.AsString("gsm") + "|" + r.AsString("durum") + "|" + r.AsString("rapor_id") + "|" +
                   r.AsString("aciklama"));
  return rows;
}

void AddBusinessTo(PostillaInstall& AInstall, const std::string& name, const std::string& user,
                   const std::string& password) {
  AInstall.AddBusinessDb(name);
  RunSql(AInstall.DbPath(name), std::string(kBusinessData) +
                                    "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, "
                                    "originator, sms_tipi) VALUES ('" + user + "', '" + password +
                                    "', 'CG1', 'JOB7', 'NVQ', 0);");
}

void WriteGateway(PostillaInstall& AInstall, const GatewaySimProcess& sim, const std::string& more) {
  AInstall.UseGateway(sim.HostPort(), "<BaglantiZamanAsimi>5</BaglantiZamanAsimi>" + more);
}

class DeliveryChain : public ::testing::Test {
 protected:
  void AddBusiness(const std::string& name, const std::string& user, const std::string& password) {
    AddBusinessTo(FInstall, name, user, password);
  }
  void UseGateway(const GatewaySimProcess& sim, const std::string& more = "<ZamanAsimi>20</ZamanAsimi>") {
    WriteGateway(FInstall, sim, more);
  }
  // Runs postilla; the run log must be the trigger run's empty line and then ALog's lines.
  void Run(const std::string& at, const std::vector<std::string>& ALog = {}) {
    const ProgramResult run = FInstall.Run(at);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    std::string expected = "\r\n";
    for (const std::string& line : ALog) expected += line + "\r\n";
    EXPECT_EQ(FInstall.LogText(), expected);
  }
  std::vector<std::string> Queue(const std::string& name) { return QueueOf(FInstall, name); }
  int Count(const std::string& name, const std::string& table) {
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), name), clock);
    connection->Connect();
    return static_cast<int>(connection->Query("SELECT COUNT(*) AS n FROM " + table).AsInteger("n"));
  }

  PostillaInstall FInstall;
};

TEST_F(DeliveryChain, PurchaseIsQueuedSentAndReportedOnce) {
  GatewaySimProcess sim({"--account", "magaza:gizli", "--report-delay", "1", "--http-500=ApiLogin"});
  UseGateway(sim);
  AddBusiness("firma1", "magaza", "gizli");

  // The gateway fails the login, so nothing was sent: the message waits in state 0; the
  // unusable number got nothing.
  Run("2026-12-15 10:00:00",
      {"firma1: Gönderim: Ağ geçidi ApiLogin çağrısına HTTP 500 durumuyla yanıt verdi"});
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
  EXPECT_EQ(state.messages[0].text, "Sayın Şükrü Güneş, teşekkürler & iyi günler");
  EXPECT_EQ(state.messages[0].cg, "CG1");

  // Moving the purchase mark back messages nothing twice.
  RunSql(FInstall.DbPath("firma1"), "UPDATE tbQZNSonKontrol SET alisveris_sonrasi = '2026-01-01 00:00:00.000';");
  Run("2026-12-15 10:15:00");
  EXPECT_EQ(Queue("firma1").size(), 1u);
  EXPECT_EQ(sim.State().messages.size(), 1u);
}

// The phone shows what the template and the customer's name say: the queue keeps the text
// plain and the request escapes it once, whatever the ERP's names hold. A row an earlier
// version queued with entities in it goes out as it was stored.
TEST_F(DeliveryChain, TheTextReachesThePhoneAsWritten) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  UseGateway(sim);
  AddBusiness("firma1", "magaza", "gizli");
  RunSql(FInstall.DbPath("firma1"),
         "UPDATE tbQZNAlisVeris SET mesaj = 'Sayın {{MusteriAdi}} {{MusteriSoyadi}}, Kadıköy''deki "
         "mağazamızdan \"teşekkürler\" & iyi günler <3 &amp; &lt;';"
         "UPDATE tbMusteri SET sAdi = 'O''Neil & Co', sSoyadi = '<b>]]></b>' WHERE nMusteriID = 1;"
         "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi) VALUES "
         "(8, '05320000001', 'Kadıköy&apos;deki', 0, 1, '2026-12-15 08:00:00.000');");
  Run("2026-12-15 10:00:00");
  std::multiset<std::string> texts;
  for (const SimMessage& message : sim.State().messages) texts.insert(message.text);
  EXPECT_EQ(texts, (std::multiset<std::string>{
                       "Sayın O'Neil & Co <b>]]></b>, Kadıköy'deki mağazamızdan \"teşekkürler\" & "
                       "iyi günler <3 &amp; &lt;",
                       "Kadıköy&apos;deki"}));
}

// Dakika opens the purchase message's window that many minutes after the sale: the row waits
// for it, send-now or not, and is never given up for waiting.
TEST_F(DeliveryChain, APurchaseMessageWaitsForTheMinutesItsTriggerSets) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  UseGateway(sim);
  AddBusiness("firma1", "magaza", "gizli");
  RunSql(FInstall.DbPath("firma1"), "UPDATE tbQZNAlisVeris SET Dakika = 15;"
                                    "DELETE FROM tbAlisVeris WHERE nAlisverisID = 101;"
                                    "UPDATE tbAlisVeris SET dteKayitTarihi = '2026-12-15 09:58:00.000';");
  for (const char* at : {"2026-12-15 10:00:00", "2026-12-15 10:12:59"}) {
    Run(at);
    EXPECT_EQ(sim.State().messages.size(), 0u) << at;
    EXPECT_EQ(QueueOf(FInstall, "firma1"), std::vector<std::string>{"+905321234567|0||"}) << at;
  }
  Run("2026-12-15 10:13:00");
  ASSERT_EQ(sim.State().messages.size(), 1u);
  // A day later the send-now row would still go: its window end is not looked at.
  RunSql(FInstall.DbPath("firma1"),
         "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, gonderme_baslangic, "
         "gonderme_bitis, kayit_tarihi) VALUES (8, '05320000001', 'geç', 0, 1, "
         "'2026-12-14 09:00:00.000', '2026-12-15 09:00:00.000', '2026-12-14 08:59:00.000');");
  Run("2026-12-15 10:14:00");
  EXPECT_EQ(sim.State().messages.size(), 2u);
}

TEST_F(DeliveryChain, OneDatabasesGatewayTroubleLeavesTheOthersServed) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  UseGateway(sim);
  AddBusiness("reddedilen", "magaza", "yanlis");  // login refused
  AddBusiness("eksik", "magaza", "gizli");
  RunSql(FInstall.DbPath("eksik"), "ALTER TABLE tbQZNSMSAyarlari DROP COLUMN sms_tipi;");
  AddBusiness("firma1", "magaza", "gizli");

  Run("2026-12-15 10:00:00", {"reddedilen: Ağ geçidi girişi reddetti; mesajlar bekliyor",
                               "eksik: tbQZNSMSAyarlari tablosunda 'sms_tipi' sütunu yok"});
  EXPECT_EQ(Queue("reddedilen"), (std::vector<std::string>{"+905321234567|0||"}));
  EXPECT_EQ(Queue("eksik"), (std::vector<std::string>{"+905321234567|0||"}));
  EXPECT_EQ(Queue("firma1"), (std::vector<std::string>{"+905321234567|3|1|İletildi."}));
  const SimState state = sim.State();
  EXPECT_EQ(state.refusedLogins, 1);
  // One gateway and three workers (the default for three databases): each worker's calls went
  // over one connection of its own at most.
  EXPECT_GE(state.connections, 1);
  EXPECT_LE(state.connections, 3);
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
  EXPECT_EQ(sim.State().messages[0].text, "Sayın Şükrü Güneş, teşekkürler & iyi günler");
}


// Faults once seen in the field (a late, unreadable or oversized answer; a forbidden character
// in a customer's name): over three runs, the gateway healthy again after the first, no
// customer gets the message twice, and what could not be settled is named in the run log.
TEST(DeliveryFaults, NoFaultMakesAMessageGoOutTwice) {
  const std::string inDoubt = "+905321234567|2||" + std::string(kBelirsizGonderim);
  const struct {
    const char* name;
    std::vector<std::string> flags;
    std::string gateway;   // Gateway settings beside Sunucu
    std::string setup;     // SQL run on the business database first
    std::string queue;     // the queue row after three runs ("" for reported)
    std::string firstLog;  // the run log of the first run
    std::string sentText;  // the text the stand-in received
  } cases[] = {
      {"answer later than ZamanAsimi", {"--delay=SendBulkSMS", "--delay-ms", "3000"},
       "<ZamanAsimi>1</ZamanAsimi>", "", inDoubt,
       "\r\nfirma1: Gönderim: 1 mesaj belirsiz durumda bırakıldı (durum 2): ağ geçidi göndermiş "
       "olabilir, tekrar gönderilmeyecek. Neden: Ağ geçidi bağlantı hatası (HTTP POST): Operation "
       "timed out after", ""},
      {"unreadable answer", {"--malformed=SendBulkSMS"}, "", "", inDoubt,
       "\r\nfirma1: Gönderim: 1 mesaj belirsiz durumda bırakıldı (durum 2): ağ geçidi göndermiş "
       "olabilir, tekrar gönderilmeyecek. Neden: ağ geçidinin gönderim yanıtı okunamadı\r\n", ""},
      {"600 MiB answer", {"--huge-answer=SendBulkSMS", "--huge-answer-mb", "600"},
       "<YanitSiniri>1</YanitSiniri>", "", inDoubt,
       "\r\nfirma1: Gönderim: 1 mesaj belirsiz durumda bırakıldı (durum 2): ağ geçidi göndermiş "
       "olabilir, tekrar gönderilmeyecek. Neden: Ağ geçidinin yanıtı 1048576 bayt sınırını aştı; "
       "okunmadı\r\n", ""},
      {"vertical tab in a name", {}, "", "UPDATE tbMusteri SET sAdi = 'Şük' || char(11) || 'rü' WHERE nMusteriID = 1;",
       "+905321234567|3|1|İletildi.", "\r\n", "Sayın Şükrü Güneş, teşekkürler & iyi günler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostillaInstall install;
    std::vector<std::string> flags = {"--account", "magaza:gizli"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    GatewaySimProcess sim(flags);
    WriteGateway(install, sim, c.gateway);
    AddBusinessTo(install, "firma1", "magaza", "gizli");
    if (!c.setup.empty()) RunSql(install.DbPath("firma1"), c.setup);

    ASSERT_EQ(install.Run("2026-12-15 10:00:00").ExitCode, 0);
    EXPECT_EQ(install.LogText().rfind(c.firstLog, 0), 0u) << install.LogText();
    sim.Misbehave({});
    for (const char* at : {"2026-12-15 10:05:00", "2026-12-15 10:10:00"}) {
      ASSERT_EQ(install.Run(at).ExitCode, 0);
      EXPECT_EQ(install.LogText(), "\r\n");
    }
    EXPECT_EQ(QueueOf(install, "firma1"), (std::vector<std::string>{c.queue}));
    const SimState state = sim.State();
    ASSERT_EQ(state.messages.size(), 1u);
    if (!c.sentText.empty()) {
      EXPECT_EQ(state.messages[0].text, c.sentText);
    }
  }
}

// Another writer holds one business database past the busy wait for the whole run: it is left
// alone after one wait, with one line, and the next database is served.
TEST_F(DeliveryChain, ALockedDatabaseIsGivenUpAfterOneWaitAndTheOthersAreServed) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  UseGateway(sim);
  AddBusiness("kilitli", "magaza", "gizli");
  Run("2026-12-15 09:59:00");  // the database as a run leaves it (WAL journal)
  AddBusiness("firma2", "magaza", "gizli");
  RunSql(FInstall.DbPath("kilitli"),
         "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi) "
         "VALUES (8, '05320000001', 'bekleyen', 0, 1, '2026-12-15 08:00:00.000');");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(FInstall.DbPath("kilitli").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const ProgramResult run = FInstall.Run("2026-12-15 10:00:00");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;

  // The first line is the trigger run's, empty: the database was left alone before either
  // walk began its work on it.
  std::vector<std::string> lines;
  const std::string log = FInstall.LogText();
  for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(log.substr(start, end - start));
  ASSERT_EQ(lines.size(), 2u) << log;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind("kilitli: Veri tabanının çalışma kilidi alınamadı: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("bu çalışmada bu veri tabanına dokunulmadı"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("bekleme süresinden uzun"), std::string::npos) << lines[1];
  EXPECT_EQ(Queue("firma2"), (std::vector<std::string>{"+905321234567|3|2|İletildi."}));
  EXPECT_EQ(Queue("kilitli"), (std::vector<std::string>{"+905321234567|3|1|İletildi.",
                                                        "05320000001|0||"}));
}

// postilla started over a business database with 5,000 new purchases and 1,000 waiting rows
// and killed with SIGKILL at random moments, then run until nothing is left to do: every
// purchase is queued exactly once, no message reaches the gateway twice, only the slices in
// flight at the kills are in doubt, and the database is intact. NVQ_KILL_SEED replays a run.
TEST(DeliveryKill, KilledRunsLoseNothingAndRepeatNothing) {
  constexpr int kPurchases = 5000, kWaiting = 1000, kKills = 12, kSlice = 250;
  const unsigned seed = std::getenv("NVQ_KILL_SEED") ? std::atoi(std::getenv("NVQ_KILL_SEED"))
                                                      : 20261215u;
  SCOPED_TRACE("NVQ_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  PostillaInstall install;
  // Each gateway answer takes as long as a real gateway's round trip: a run then lasts
  // seconds, so the kills fall while it works, many of them while a slice is at the gateway.
  GatewaySimProcess sim({"--account", "magaza:gizli", "--delay", "--delay-ms", "30"});
  WriteGateway(install, sim, "<PaketBoyutu>" + std::to_string(kSlice) + "</PaketBoyutu>");
  install.AddBusinessDb("firma1");
  RunSql(install.DbPath("firma1"), PurchaseTriggerSetup("magaza") +
                                      PurchasesAndWaitingRows(1, kPurchases, kWaiting, "2026-12-15 09:00:00.000"));

  // The clock of every run starts at 10:00 that day and runs on.
  std::vector<std::string> environment = {"NVQ_LOG_DIR=" + install.LogFolder(), "PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : WithFakeClock("2026-12-15 10:00:00"))
    environment.push_back(name + "=" + value);
  auto start = [&]() {
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = install.ProgramFolder() + "/postilla";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start postilla");
    return pid;
  };
  auto wait = [](pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };

  // A whole run over this database takes seconds; each kill falls within its first 0.8,
  // so a killed run leaves work to the next, until kKills kills have hit a running program
  // (or the trials are used up).
  int killed = 0;
  std::uniform_int_distribution<int> moment(20, 800);
  for (int trial = 0; trial < 3 * kKills && killed < kKills; ++trial) {
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    kill(pid, SIGKILL);
    killed += WIFSIGNALED(wait(pid)) ? 1 : 0;
  }
  EXPECT_GE(killed, 3) << "the runs ended before the kills: the test proves little";
  // Then normal runs until nothing is waiting or awaiting a report.
  FixedClock clock(DateTime{});
  auto connection = db::MakeConnection(db::SqliteSettings(install.DataFolder(), "firma1"), clock);
  connection->Connect();
  auto count = [&](const std::string& sql) { return connection->Query(sql).AsInteger("n"); };
  for (int run = 0; run < 6; ++run) {
    ASSERT_EQ(wait(start()), 0);
    if (count("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum IN (0, 1)") == 0) break;
  }
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum IN (0, 1)"), 0);

  // Every purchase queued once and recorded once.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM tbQZNListe WHERE mesaj_grubu = 8"), kPurchases);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT gsm) AS n FROM tbQZNListe WHERE mesaj_grubu = 8"), kPurchases);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM tbQZNAlisverisGonderilen"), kPurchases);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT AlisVerisId) AS n FROM tbQZNAlisverisGonderilen"), kPurchases);
  // Every message reported, or in doubt: at most one slice per kill.
  const int64_t doubtful = connection->Query(
      "SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 2 AND aciklama = :a",
      {{"a", std::string(kBelirsizGonderim)}}).AsInteger("n");
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 3") + doubtful, kPurchases + kWaiting);
  EXPECT_LE(doubtful, int64_t{killed} * kSlice);
  // Nothing reached the gateway twice; every reported message reached it.
  std::map<std::string, int> received;
  for (const SimMessage& message : sim.State().messages) ++received[message.eid];
  for (const auto& [eid, times] : received) EXPECT_EQ(times, 1) << "EID " << eid;
  EXPECT_GE(static_cast<int64_t>(received.size()), kPurchases + kWaiting - doubtful);
  EXPECT_EQ(connection->Query("PRAGMA integrity_check").AsString("integrity_check"), "ok");
  std::printf("kills %d, in doubt %lld of %d\n", killed, static_cast<long long>(doubtful),
              kPurchases + kWaiting);
}

}  // namespace
}  // namespace nvq::test
