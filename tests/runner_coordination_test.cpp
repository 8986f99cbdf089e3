// Many runners on the same business databases, with the real programs, SQLite files and a
// counting gateway stand-in: two installations started together (with equal clocks and with
// clocks ten minutes apart), a run killed while it works on another system's behalf whose lease
// runs out by the server's clock, an operator's requeue from another shell during a run, a
// database listed twice and one whose files cannot be written. Nothing is queued or received
// twice, nothing is lost without a word, and the run logs say who held what.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "db/sqlite_connection.h"
#include "queue/sms_const.h"
#include "tests/support/business_db.h"
#include "tests/support/child_process.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/postilla_install.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<db::Connection> Open(const std::string& AFolder, const std::string& AName) {
  static const FixedClock clock(DateTime{});
  auto connection = db::MakeConnection(db::SqliteSettings(AFolder, AName), clock);
  connection->Connect();
  return connection;
}

int64_t Count(db::Connection& AConnection, const std::string& AWhere) {
  return AConnection.Query("SELECT COUNT(*) AS n FROM " + AWhere).AsInteger("n");
}

std::vector<std::string> LogLines(const PostillaInstall& AInstall) {
  std::vector<std::string> lines;
  const std::string log = AInstall.LogText();
  for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(log.substr(start, end - start));
  return lines;
}

// "2026-12-15 HH:MM:00".
std::string At(int AHour, int AMinute) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-15 %02d:%02d:00", AHour, AMinute);
  return text;
}

// Starts the installation's postilla with its own log folder, its clock at AFakeTime.
pid_t StartPostilla(const PostillaInstall& AInstall, const std::string& AFakeTime,
                    const std::vector<std::string>& AWrapper = {}) {
  std::vector<std::string> args = AWrapper;
  args.push_back(AInstall.ProgramFolder() + "/postilla");
  return StartProgram(args, WithFakeClock(AFakeTime, {{"NVQ_LOG_DIR", AInstall.LogFolder()}}));
}

// What starts a program as on a machine of its own, as far as telling its process goes: in a
// process-id namespace of its own (as process 1), killed with the wrapper.
const std::vector<std::string> kElsewhere = {"/usr/bin/unshare", "--pid", "--kill-child=SIGKILL"};

bool OwnNamespacesWork() {
  return geteuid() == 0 && WaitProgram(StartProgram({kElsewhere[0], "--pid", "--fork", "/bin/true"})) == 0;
}

// How often the gateway received each message, by account and message id.
std::map<std::string, int> Received(const GatewaySimProcess& ASim) {
  std::map<std::string, int> received;
  for (const SimMessage& message : ASim.State().messages) ++received[message.user + "/" + message.eid];
  return received;
}

constexpr const char* kHeldLine = "Veri tabanında başka bir çalışan var (postilla, makine ";

// The process ids the lines of a run log name as holders of the databases it left alone.
std::set<long> HoldersNamed(const std::vector<std::string>& ALines) {
  std::set<long> holders;
  static const std::regex holder("işlem (\\d+),");
  for (const std::string& line : ALines) {
    std::smatch match;
    if (line.find(kHeldLine) != std::string::npos && std::regex_search(line, match, holder))
      holders.insert(std::stol(match[1]));
  }
  return holders;
}

// Three installations (three folders, Settings.xml files, log folders and lock files, four
// workers each) list the same three business databases and start together, round after round,
// with thousands of new purchases and waiting rows. Each database is worked on by one of them at
// a time: every purchase is queued once, no message reaches the gateway twice, and each log
// names another as the holder of what it left alone. With the second's clock ten minutes ahead the others' leases
// look run out by that clock: on the same machine the holder's live process still keeps them; run
// as on another machine (a process-id namespace of its own), it takes them over mid-run, and
// the one that lost them commits nothing more, so still nothing is doubled and what it had in
// flight is told as in doubt.
TEST(RunnerCoordination, ThreeInstallationsStartedTogetherQueueAndSendEachMessageOnce) {
  constexpr int kPurchases = 600, kWaiting = 300, kSlice = 250;
  const std::vector<std::string> names = {"firma1", "firma2", "firma3"};
  struct Case {
    const char* name;
    int rounds;
    int secondClockAhead;      // minutes
    bool secondElsewhere;      // in a process-id namespace of its own, where it is process 1
  };
  const bool namespaces = OwnNamespacesWork();
  for (const Case c : {Case{"equal clocks", 3, 0, false}, Case{"clocks ten minutes apart", 2, 10, false},
                       Case{"clocks ten minutes apart, as on two machines", 2, 10, true}}) {
    SCOPED_TRACE(c.name);
    if (c.secondElsewhere && !namespaces) {
      std::printf("%s: skipped, a process-id namespace of its own needs root and unshare\n", c.name);
      continue;
    }
    GatewaySimProcess sim;
    PostillaInstall first, second, third;
    for (PostillaInstall* install : {&first, &second, &third})
      install->UseGateway(sim.HostPort(), "<PaketBoyutu>" + std::to_string(kSlice) + "</PaketBoyutu>");
    for (const std::string& name : names) {
      first.AddBusinessDb(name);
      RunSql(first.DbPath(name), PurchaseTriggerSetup("hesap-" + name));
      for (const PostillaInstall* other : {&second, &third})
        RunSql(other->ControlDb(), "INSERT INTO tbQZNVeriTabani (aktif, sunucu, kullanici_adi, parola, veritabani) "
                                   "VALUES (1, 'sqlite:" + first.DataFolder() + "', 'u', 'p', '" + name + "');");
    }
    int next = 1;
    size_t leftAlone = 0;
    for (int round = 0; round < c.rounds; ++round) {
      const int hour = 10 + round;
      for (const std::string& name : names) {
        RunSql(first.DbPath(name), PurchasesAndWaitingRows(next, kPurchases, kWaiting, At(hour - 1, 30) + ".000"));
        next += kPurchases;
      }
      const pid_t a = StartPostilla(first, At(hour, 0));
      const pid_t b = StartPostilla(second, At(hour, c.secondClockAhead),
                                    c.secondElsewhere ? kElsewhere : std::vector<std::string>{});
      const pid_t t = StartPostilla(third, At(hour, 0));
      ASSERT_EQ(WaitProgram(a), 0);
      ASSERT_EQ(WaitProgram(b), 0);
      ASSERT_EQ(WaitProgram(t), 0);
      const std::map<const PostillaInstall*, long> pids = {
          {&first, a}, {&second, c.secondElsewhere ? 1 : b}, {&third, t}};
      for (const auto& [install, own] : pids) {
        const std::set<long> holders = HoldersNamed(LogLines(*install));
        for (const long holder : holders) {
          EXPECT_NE(holder, own) << install->LogText();
          EXPECT_TRUE(holder == a || holder == t || holder == pids.at(&second)) << install->LogText();
        }
        leftAlone += holders.size();
        if (std::getenv("NVQ_SHOW_LOGS")) std::printf("%s\n", install->LogText().c_str());
      }
    }
    EXPECT_GT(leftAlone, 0u) << "the runs never met: the case proves little";
    // Later runs finish what a run taken over had to leave.
    for (int run = 0; run < 2; ++run) ASSERT_EQ(WaitProgram(StartPostilla(first, "2026-12-15 16:00:00")), 0);

    const std::map<std::string, int> received = Received(sim);
    for (const auto& [message, times] : received) EXPECT_EQ(times, 1) << message;
    int64_t inDoubt = 0;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      auto connection = Open(first.DataFolder(), name);
      const int64_t purchases = kPurchases * c.rounds;
      EXPECT_EQ(Count(*connection, "tbQZNListe WHERE mesaj_grubu = 8"), purchases);
      EXPECT_EQ(Count(*connection, "(SELECT DISTINCT gsm FROM tbQZNListe WHERE mesaj_grubu = 8)"), purchases);
      EXPECT_EQ(Count(*connection, "tbQZNAlisverisGonderilen"), purchases);
      EXPECT_EQ(Count(*connection, "tbQZNListe WHERE durum IN (0, 1)"), 0);
      const int64_t doubtful = connection->Query("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 2 AND aciklama = :a",
                                                 {{"a", std::string(kBelirsizGonderim)}})
                                   .AsInteger("n");
      EXPECT_EQ(Count(*connection, "tbQZNListe WHERE durum = 3") + doubtful,
                purchases + int64_t{kWaiting} * c.rounds);
      inDoubt += doubtful;
    }
    std::printf("%s: %zu databases left alone, %lld messages in doubt\n", c.name, leftAlone,
                static_cast<long long>(inDoubt));
    // Nothing is in doubt unless a run lost its lease with a slice in flight (one per database
    // and round at most), and each such loss was told.
    if (!c.secondElsewhere) {
      EXPECT_EQ(inDoubt, 0);
    }
    EXPECT_LE(inDoubt, int64_t{kSlice} * static_cast<int64_t>(names.size()) * c.rounds);
    EXPECT_GE(static_cast<int64_t>(received.size()) + inDoubt,
              static_cast<int64_t>(names.size()) * (kPurchases + kWaiting) * c.rounds);
  }
}

// A run killed (SIGKILL) while it works leaves its lease in the database. Run in a process-id
// namespace of its own, it stands for a run on another machine: whether its process still
// runs cannot be told from here, so its lease holds until its end by the server's clock (the
// run's own clock on an embedded database, set by faketime here), and then the work goes on
// where the killed run left it.
TEST(RunnerCoordination, AKilledRunsLeaseRunsOutByTheServersClockAndTheWorkGoesOn) {
  if (!OwnNamespacesWork()) GTEST_SKIP() << "a process-id namespace of its own needs root and unshare";
  constexpr int kPurchases = 4000, kWaiting = 1000, kSlice = 250;
  GatewaySimProcess sim;
  PostillaInstall install;
  install.UseGateway(sim.HostPort(), "<PaketBoyutu>" + std::to_string(kSlice) + "</PaketBoyutu>");
  install.WriteSettings(PostillaInstall::ControlVeriTabani() + "<Gateway><Sunucu>" + sim.HostPort() +
                        "</Sunucu><PaketBoyutu>" + std::to_string(kSlice) +
                        "</PaketBoyutu></Gateway><Kilit><Sure>60</Sure></Kilit>");
  install.AddBusinessDb("firma1");
  RunSql(install.DbPath("firma1"), PurchaseTriggerSetup("magaza") + PurchasesAndWaitingRows(1, kPurchases, kWaiting, At(9, 30) + ".000"));
  auto connection = Open(install.DataFolder(), "firma1");

  // Killed once it holds the lease and has queued some of the purchases.
  const pid_t wrapper = StartPostilla(install, At(10, 0), kElsewhere);
  bool working = false;
  for (int wait = 0; wait < 500 && !working; ++wait) {
    std::this_thread::sleep_for(10ms);
    try {
      working = Count(*connection, "tbQZNKilit WHERE program = 'postilla' AND bitis IS NOT NULL") == 1 &&
                Count(*connection, "tbQZNListe WHERE mesaj_grubu = 8") > 0;
    } catch (const db::DatabaseError&) {
      // not made yet, or busy
    }
  }
  ASSERT_TRUE(working) << "the run never got to work";
  kill(wrapper, SIGKILL);
  WaitProgram(wrapper);
  std::this_thread::sleep_for(300ms);  // the child dies with its namespace's first process
  const db::ResultSet lease = connection->Query("SELECT * FROM tbQZNKilit");
  ASSERT_FALSE(lease.IsNull("bitis")) << "the run ended before it was killed";
  EXPECT_EQ(lease.AsString("bitis").substr(0, 19), "2026-12-15 10:01:00") << "a minute after it began";
  const std::string queueAfterKill = connection->Query("SELECT COUNT(*) || '/' || SUM(durum) AS q FROM tbQZNListe").AsString("q");

  // Within the lease's minute: left alone, its holder named.
  ASSERT_EQ(WaitProgram(StartPostilla(install, At(10, 0).substr(0, 17) + "50")), 0);
  const std::vector<std::string> lines = LogLines(install);
  ASSERT_EQ(lines.size(), 2u) << install.LogText();
  EXPECT_EQ(lines[1], "firma1: Veri tabanında başka bir çalışan var (postilla, makine " +
                          lease.AsString("makine") + ", işlem " + lease.AsString("islem_no") +
                          ", başlangıç 2026-12-15 10:00:00, bitiş 2026-12-15 10:01:00); bu çalışmada bu "
                          "veri tabanına dokunulmadı");
  EXPECT_EQ(connection->Query("SELECT COUNT(*) || '/' || SUM(durum) AS q FROM tbQZNListe").AsString("q"),
            queueAfterKill);

  // After it: the work goes on until nothing is left.
  for (int run = 0; run < 3; ++run) ASSERT_EQ(WaitProgram(StartPostilla(install, At(10, 2 + run))), 0);
  EXPECT_EQ(Count(*connection, "tbQZNListe WHERE durum IN (0, 1)"), 0);
  EXPECT_EQ(Count(*connection, "tbQZNListe WHERE mesaj_grubu = 8"), kPurchases);
  EXPECT_EQ(Count(*connection, "(SELECT DISTINCT gsm FROM tbQZNListe WHERE mesaj_grubu = 8)"), kPurchases);
  const int64_t doubtful = connection->Query("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 2 AND aciklama = :a",
                                             {{"a", std::string(kBelirsizGonderim)}})
                               .AsInteger("n");
  EXPECT_LE(doubtful, kSlice);
  EXPECT_EQ(Count(*connection, "tbQZNListe WHERE durum = 3") + doubtful, kPurchases + kWaiting);
  for (const auto& [message, times] : Received(sim)) EXPECT_EQ(times, 1) << message;
}

// postilla-admin requeue run from another shell (another log folder, another working folder)
// while a run sends: refused with the run named, and nothing changed; the run's slice in
// flight and the rows in doubt are each received once at most.
TEST(RunnerCoordination, RequeueFromAnotherShellIsRefusedWhileARunWorks) {
  GatewaySimProcess sim({"--delay=SendBulkSMS", "--delay-ms", "3000"});
  PostillaInstall install;
  install.UseGateway(sim.HostPort());
  install.AddBusinessDb("firma1");
  const std::string inDoubt = kBelirsizGonderim;
  RunSql(install.DbPath("firma1"),
         PurchaseTriggerSetup("magaza") +
             "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, aciklama, hemen_gonder, kayit_tarihi) VALUES "
             "(8, '05320000001', 'belirsiz', 2, '" + inDoubt + "', 1, '2026-12-15 08:00:00.000'),"
             "(8, '05320000002', 'bekleyen', 0, NULL, 1, '2026-12-15 09:00:00.000');");
  auto connection = Open(install.DataFolder(), "firma1");

  const pid_t run = StartPostilla(install, At(10, 0));
  bool sending = false;  // the waiting row's slice is in flight: its intent is committed
  for (int wait = 0; wait < 300 && !sending; ++wait) {
    std::this_thread::sleep_for(10ms);
    sending = Count(*connection, "tbQZNListe WHERE mesaj = 'bekleyen' AND durum = 2") == 1;
  }
  ASSERT_TRUE(sending);
  TempFolder elsewhere;
  const ProgramResult requeue =
      RunProgram({std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings", install.SettingsPath(), "requeue",
                  "firma1", "--in-doubt", "--yes"},
                 {{"NVQ_LOG_DIR", elsewhere.Path()}}, elsewhere.Path());
  ASSERT_EQ(WaitProgram(run), 0);

  EXPECT_EQ(requeue.ExitCode, 1);
  EXPECT_NE(requeue.Stderr.find("firma1: veri tabanında şu anda başka bir çalışan var (postilla, makine "),
            std::string::npos)
      << requeue.Stderr;
  EXPECT_NE(requeue.Stderr.find("işlem " + std::to_string(run) + ","), std::string::npos) << requeue.Stderr;
  EXPECT_NE(requeue.Stderr.find("Hiçbir satır değiştirilmedi"), std::string::npos) << requeue.Stderr;
  EXPECT_EQ(connection->Query("SELECT durum || '|' || aciklama AS r FROM tbQZNListe WHERE mesaj = 'belirsiz'")
                .AsString("r"),
            "2|" + inDoubt);
  EXPECT_EQ(Count(*connection, "tbQZNListe WHERE mesaj = 'bekleyen' AND durum IN (1, 3)"), 1);
  std::vector<std::string> texts;
  for (const SimMessage& message : sim.State().messages) texts.push_back(message.text);
  EXPECT_EQ(texts, std::vector<std::string>{"bekleyen"});
}

// A control database that lists one database twice (also under another spelling of its
// folder): it is served once, with one line that says so.
TEST(RunnerCoordination, ADatabaseListedTwiceIsServedOnce) {
  GatewaySimProcess sim;
  PostillaInstall install;
  install.UseGateway(sim.HostPort());
  install.AddBusinessDb("firma1");
  RunSql(install.DbPath("firma1"), PurchaseTriggerSetup("magaza") + PurchasesAndWaitingRows(1, 3, 0, At(9, 30) + ".000"));
  RunSql(install.ControlDb(),
         "INSERT INTO tbQZNVeriTabani (aktif, sunucu, kullanici_adi, parola, veritabani) VALUES "
         "(1, 'sqlite:data', 'u', 'p', 'firma1'), (1, 'sqlite:./data/', 'u', 'p', 'firma1');");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(WaitProgram(StartPostilla(install, At(10, run))), 0);
    EXPECT_EQ(LogLines(install),
              (std::vector<std::string>{"", "firma1: denetim veri tabanında ikinci kez listelenmiş (firma1 ile "
                                            "aynı veri tabanı); bir kez işlendi"}));
  }
  auto connection = Open(install.DataFolder(), "firma1");
  EXPECT_EQ(Count(*connection, "tbQZNListe WHERE durum = 3"), 3);
  EXPECT_EQ(sim.State().messages.size(), 3u);
}

// The business database's file made immutable (as a read-only volume would leave it): the lease
// cannot be taken, so the database is not worked on and the log says why; the next database
// is served.
TEST(RunnerCoordination, ADatabaseWhoseLeaseCannotBeTakenIsNotWorkedOn) {
  if (geteuid() != 0) GTEST_SKIP() << "chattr +i needs root";
  GatewaySimProcess sim;
  PostillaInstall install;
  install.UseGateway(sim.HostPort());
  for (const char* name : {"salt", "firma2"}) {
    install.AddBusinessDb(name);
    RunSql(install.DbPath(name), PurchaseTriggerSetup(std::string("hesap-") + name));
  }
  ASSERT_EQ(WaitProgram(StartPostilla(install, At(10, 0))), 0);  // the tables as a run leaves them
  for (const char* name : {"salt", "firma2"})
    RunSql(install.DbPath(name), PurchasesAndWaitingRows(1, 2, 1, At(10, 30) + ".000"));
  struct TImmutable {
    std::string Path;
    ~TImmutable() { WaitProgram(StartProgram({"/usr/bin/chattr", "-i", Path})); }
  } immutable{install.DbPath("salt")};
  if (WaitProgram(StartProgram({"/usr/bin/chattr", "+i", immutable.Path})) != 0)
    GTEST_SKIP() << "the file system takes no immutable flag";

  ASSERT_EQ(WaitProgram(StartPostilla(install, At(11, 0))), 0);
  const std::vector<std::string> lines = LogLines(install);
  ASSERT_EQ(lines.size(), 2u) << install.LogText();
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind("salt: Veri tabanının çalışma kilidi alınamadı: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("readonly"), std::string::npos) << lines[1];
  std::set<std::string> accounts;
  for (const SimMessage& message : sim.State().messages) accounts.insert(message.user);
  EXPECT_EQ(accounts, std::set<std::string>{"hesap-firma2"});
  EXPECT_EQ(Count(*Open(install.DataFolder(), "firma2"), "tbQZNListe WHERE durum = 3"), 3);
  EXPECT_EQ(Count(*Open(install.DataFolder(), "salt"), "tbQZNListe"), 1);
}

// The same installation run with one worker and with four, over copies of the same databases
// (work for the triggers and the gateway, a database missing, one listed twice): the queues end
// the same, the run logs read the same line for line, and each run opened one gateway connection
// per worker at most.
TEST(RunnerCoordination, OneWorkerAndFourLeaveTheSameQueueAndTheSameRunLog) {
  const std::vector<std::string> names = {"firma1", "firma2", "firma3", "firma4", "firma5", "firma6"};
  struct Run {
    int workers;
    std::string log;
    std::vector<std::string> queue;
    int connections = 0;
  };
  std::vector<Run> runs = {{1, "", {}}, {4, "", {}}};
  // Every account may log in but firma4's, whose password the stand-in does not know.
  std::vector<std::string> accounts;
  for (const std::string& name : names) accounts.insert(accounts.end(), {"--account", "hesap-" + name + ":gizli"});
  for (Run& run : runs) {
    GatewaySimProcess sim(accounts);
    PostillaInstall install;
    install.WriteSettings(PostillaInstall::ControlVeriTabani() + "<Gateway><Sunucu>" + sim.HostPort() +
                          "</Sunucu><PaketBoyutu>50</PaketBoyutu></Gateway><Calisma><Isci>" +
                          std::to_string(run.workers) + "</Isci></Calisma>");
    for (size_t i = 0; i < names.size(); ++i) {
      install.AddBusinessDb(names[i]);
      RunSql(install.DbPath(names[i]), PurchaseTriggerSetup("hesap-" + names[i]) +
                                           PurchasesAndWaitingRows(1, 120 + 10 * static_cast<int>(i), 30,
                                                                   At(9, 30) + ".000"));
      if (i == 2)
        RunSql(install.ControlDb(), "INSERT INTO tbQZNVeriTabani (aktif, sunucu, kullanici_adi, parola, veritabani) "
                                    "VALUES (1, 'sqlite:data', 'u', 'p', 'yok'), (1, 'sqlite:data', 'u', 'p', 'firma2');");
    }
    RunSql(install.DbPath("firma4"), "UPDATE tbQZNSMSAyarlari SET parola = 'yanlis';");
    ASSERT_EQ(WaitProgram(StartPostilla(install, At(10, 0))), 0);
    run.log = install.LogText();
    for (size_t at; (at = run.log.find(install.Root())) != std::string::npos;)
      run.log.replace(at, install.Root().size(), "<kök>");
    for (const std::string& name : names)
      for (db::ResultSet rows = Open(install.DataFolder(), name)
                                    ->Query("SELECT gsm, mesaj, durum, aciklama, mesaj_grubu FROM tbQZNListe ORDER BY id");
           !rows.Eof(); rows.Next())
        run.queue.push_back(name + "|" + rows.AsString("gsm") + "|" + rows.AsString("mesaj") + "|" +
                            rows.AsString("durum") + "|" + rows.AsString("aciklama") + "|" +
                            rows.AsString("mesaj_grubu"));
    run.connections = sim.State().connections;
    if (std::getenv("NVQ_SHOW_LOGS")) std::printf("%d workers:\n%s\n", run.workers, run.log.c_str());
  }
  EXPECT_EQ(runs[0].log, runs[1].log);
  EXPECT_EQ(runs[0].queue, runs[1].queue);
  EXPECT_GT(runs[0].queue.size(), 1000u);
  // The log tells the missing database, the second listing and the refused login, by name.
  for (const char* part : {"yok: ", "ikinci kez listelenmiş", "firma4: "})
    EXPECT_NE(runs[0].log.find(part), std::string::npos) << part << "\n" << runs[0].log;
  EXPECT_EQ(runs[0].connections, 1);
  EXPECT_GE(runs[1].connections, 1);
  EXPECT_LE(runs[1].connections, 4);
}

}  // namespace
}  // namespace nvq::test
