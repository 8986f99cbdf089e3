// Consent for commercial messages with the real programs: the register kept by postilla-admin
// (a CSV import that is all or nothing, numbers added and refused one by one), consent checking
// switched on and off, and what a run of postilla then queues for each kind of trigger, with the
// refusal footer, the counts in the run log, status and stats.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/sqlite_connection.h"
#include "tests/support/business_db.h"
#include "tests/support/child_process.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/postilla_install.h"

namespace nvq::test {
namespace {

// Three customers, each with a purchase, a birthday, an installment due today and one five days
// overdue, and a prepaid order approved today; a store with sales for the manager's summary.
constexpr const char* kErp =
    "INSERT INTO tbMusteri (nMusteriID, lKodu, sAdi, sSoyadi, sGSM, dteDogumTarihi) VALUES "
    "(1, 1, 'Şükrü', 'Güneş', '0532 123 45 67', '1980-12-16 00:00:00.000'),"
    "(2, 2, 'İpek', 'Çağlar', '05327654321', '1981-12-16 00:00:00.000'),"
    "(3, 3, 'Can', 'Öz', '+90 532 999 88 77', '1982-12-16 00:00:00.000');"
    "INSERT INTO tbKasiyer (sKasiyerRumuzu) VALUES ('K');"
    "INSERT INTO tbDepoTipi (sDepoTipi) VALUES ('MGZ');"
    "INSERT INTO tbDepo (sDepo, sDepoTipi) VALUES ('KDK', 'MGZ');"
    "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sKasiyerRumuzu, sMagaza, nGirisCikis, "
    "dteFaturaTarihi, dteKayitTarihi, lNetTutar, lToplamMiktar) VALUES "
    "(1, 1, 'K', 'KDK', 3, '2026-12-16 00:00:00.000', '2026-12-16 09:30:00.000', 100, 1),"
    "(2, 2, 'K', 'KDK', 3, '2026-12-16 00:00:00.000', '2026-12-16 09:31:00.000', 100, 1),"
    "(3, 3, 'K', 'KDK', 3, '2026-12-16 00:00:00.000', '2026-12-16 09:32:00.000', 100, 1);"
    "INSERT INTO tbTaksit (nAlisverisID, dteTarihi, lTutari) VALUES "
    "(1, '2026-12-11 00:00:00.000', 50), (1, '2026-12-16 00:00:00.000', 50),"
    "(2, '2026-12-11 00:00:00.000', 50), (2, '2026-12-16 00:00:00.000', 50),"
    "(3, '2026-12-11 00:00:00.000', 50), (3, '2026-12-16 00:00:00.000', 50);"
    "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, dteOnayTarihi, "
    "sAciklama) VALUES (1, 1, 0, '2026-12-16 08:00:00.000', '1'), "
    "(2, 2, 0, '2026-12-16 08:00:00.000', '1'), (3, 3, 0, '2026-12-16 08:00:00.000', '1');"
    "INSERT INTO tbQZNYetkiliKullanici (id, cep_telefonu) VALUES (1, '05320000000');"
    "INSERT INTO tbQZNYetkiliKullaniciDepo (yetkili_kullanici_id, depo_kodu) VALUES (1, 'KDK');"
    "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES ('2026-12-16 09:00:00.000');"
    "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, "
    "sms_tipi) VALUES ('magaza', 'gizli', 'CG1', 'JOB7', 'NVQ', 0);";

// Customer 1 consented; 2 consented, then refused; 3 consented to calls only.
constexpr const char* kRegister =
    "numara;durum;kanal;tarih;kaynak\n"
    "0532 123 45 67;ONAY;MESAJ;2026-01-05 10:00;İYS\n"
    "05327654321;ONAY;SMS;01.02.2026 09:00;\"mağaza formu; kasa 2\"\n"
    "05327654321;RET;SMS;2026-03-01;\n"
    "05329998877;ONAY;ARAMA;2026-01-01;İYS\n";

class Consent : public ::testing::Test {
 protected:
  Consent() : FSim({"--account", "magaza:gizli"}) {
    FInstall.UseGateway(FSim.HostPort());
    FInstall.AddBusinessDb("firma1");
    RunSql(FInstall.DbPath("firma1"), kErp);
  }

  ProgramResult Admin(std::vector<std::string> AArgs, const std::string& AInput = "") const {
    AArgs.insert(AArgs.begin(), {std::string(NVQ_BIN_DIR) + "/postilla-admin", "--settings",
                                 FInstall.SettingsPath()});
    return RunProgram(AArgs, WithFakeClock("2026-12-16 09:50:00", {{"NVQ_LOG_DIR", FInstall.LogFolder()}}),
                      "", AInput);
  }
  void AdminOk(const std::vector<std::string>& AArgs, const std::string& AInput = "") const {
    const ProgramResult result = Admin(AArgs, AInput);
    ASSERT_EQ(result.ExitCode, 0) << AArgs[0] << " " << AArgs[1] << ": " << result.Stderr;
  }
  // Every trigger on, through the operator's tool, and two stored queries at 10:00 over the
  // three customers, one commercial and one informational.
  void SwitchTriggersOn() {
    AdminOk({"trigger", "set", "firma1", "purchases", "aktif=on", "gonderme_tipi=0",
             "mesaj=Teşekkürler {{MusteriAdi}}"});
    AdminOk({"trigger", "set", "firma1", "special-days", "dogum_gunu_gonder=on",
             "dogum_gunu_mesaj=İyi ki doğdunuz {{MusteriAdi}}"});
    AdminOk({"trigger", "set", "firma1", "installments", "aktif=on", "kalan_gun=0",
             "mesaj=Taksit {{Tarih}} {{Tutar}}"});
    AdminOk({"trigger", "set", "firma1", "late-payments", "aktif=on", "geciken_gun=5",
             "mesaj=Gecikmiş {{Tarih}} {{Tutar}}"});
    AdminOk({"trigger", "set", "firma1", "prepaid-orders", "aktif=on", "mesaj=Sipariş {{Tutar}}"});
    AdminOk({"trigger", "set", "firma1", "store-summaries", "aktif=on", "net_satis_gonder=on",
             "gonderme_tipi=0"});
    const std::string definition = FInstall.Root() + "/musteriler.xml";
    WriteFile(definition, "<OzelSorgu><Sorgu>SELECT sAdi AS ad, sGSM AS telefon FROM tbMusteri"
                          "</Sorgu></OzelSorgu>");
    AdminOk({"query", "add", "firma1", definition, "--time", "10:00", "--message", "Kampanya {{ad}}",
             "--phone-column", "telefon"});
    AdminOk({"query", "add", "firma1", definition, "--time", "10:00", "--message", "Bilgi {{ad}}",
             "--phone-column", "telefon", "--kind", "bilgilendirme"});
  }
  void ImportRegister() {
    const std::string file = FInstall.Root() + "/izinler.csv";
    WriteFile(file, kRegister);
    AdminOk({"consent", "import", "firma1", file});
  }
  // "group|gsm|text" of every queued row, sorted.
  std::vector<std::string> Queue() const {
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), clock);
    connection->Connect();
    std::vector<std::string> rows;
    for (db::ResultSet r = connection->Query("SELECT * FROM tbQZNListe"); !r.Eof(); r.Next())
      rows.push_back(r.AsString("mesaj_grubu") + "|" + r.AsString("gsm") + "|" + r.AsString("mesaj"));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::string Scalar(const std::string& ASql) const {
    FixedClock clock(DateTime{});
    auto connection = db::MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), clock);
    connection->Connect();
    const db::ResultSet row = connection->Query(ASql);
    return row.AsString(row.Columns().at(0));
  }
  // A run at 10:00 under the Turkish locale.
  void Run() {
    const ProgramResult run =
        RunProgram({FInstall.ProgramFolder() + "/postilla"},
                   WithFakeClock("2026-12-16 10:00:05", {{"NVQ_LOG_DIR", FInstall.LogFolder()},
                                                         {"LC_ALL", "tr_TR.UTF-8"}}));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  }

  GatewaySimProcess FSim;
  PostillaInstall FInstall;
};

// The informational messages of every customer; the commercial ones of the consented customer.
const std::vector<std::string> kInformational = {
    "10|+905329998877|Sipariş 100,00TL",   "10|05321234567|Sipariş 100,00TL",
    "10|05327654321|Sipariş 100,00TL",      "2|+905329998877|Bilgi Can",
    "2|05321234567|Bilgi Şükrü",           "2|05327654321|Bilgi İpek",
    "3|05320000000|Depo: KDK; Ciro: 300,00TL; Net: 3",
    "7|+905329998877|Taksit 16.12.2026 50,00TL", "7|05321234567|Taksit 16.12.2026 50,00TL",
    "7|05327654321|Taksit 16.12.2026 50,00TL",   "9|+905329998877|Gecikmiş 11.12.2026 50,00TL",
    "9|05321234567|Gecikmiş 11.12.2026 50,00TL", "9|05327654321|Gecikmiş 11.12.2026 50,00TL"};

std::vector<std::string> Sorted(std::vector<std::string> ARows) {
  std::sort(ARows.begin(), ARows.end());
  return ARows;
}

// Off (the default), with a register in place: every message goes as before.
TEST_F(Consent, OffEveryKindGoesToEveryNumber) {
  ImportRegister();
  SwitchTriggersOn();
  Run();
  std::vector<std::string> expected = kInformational;
  for (const char* commercial :
       {"2|+905329998877|Kampanya Can", "2|05321234567|Kampanya Şükrü", "2|05327654321|Kampanya İpek",
        "4|+905329998877|İyi ki doğdunuz Can", "4|05321234567|İyi ki doğdunuz Şükrü",
        "4|05327654321|İyi ki doğdunuz İpek", "8|+905329998877|Teşekkürler Can",
        "8|05321234567|Teşekkürler Şükrü", "8|05327654321|Teşekkürler İpek"})
    expected.push_back(commercial);
  EXPECT_EQ(Queue(), Sorted(expected));
  EXPECT_EQ(FInstall.LogText(), "\r\n");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tbQZNIzinsizMesaj"), "0");
}

// On: commercial messages (purchases, greetings, the commercial query) go only to the number
// whose latest SMS record is a consent, with the refusal footer counted in their parts; the
// informational ones go to all, without it. The purchases held back are handled all the same;
// the run log, status and stats count them, and later runs add nothing.
TEST_F(Consent, OnCommercialMessagesGoOnlyToConsentedNumbers) {
  ImportRegister();
  SwitchTriggersOn();
  AdminOk({"consent", "on", "firma1"});
  AdminOk({"consent", "footer", "firma1", "RET yazıp 3434'e gönderin"});
  Run();
  std::vector<std::string> expected = kInformational;
  for (const char* commercial : {"2|05321234567|Kampanya Şükrü RET yazıp 3434'e gönderin",
                                 "4|05321234567|İyi ki doğdunuz Şükrü RET yazıp 3434'e gönderin",
                                 "8|05321234567|Teşekkürler Şükrü RET yazıp 3434'e gönderin"})
    expected.push_back(commercial);
  EXPECT_EQ(Queue(), Sorted(expected));
  EXPECT_EQ(FInstall.LogText(),
            "\r\n"
            "firma1: Kayıtlı sorgu: 2 ticari mesaj, numaranın SMS izni olmadığı için kuyruğa alınmadı\r\n"
            "firma1: Doğum günü: 2 ticari mesaj, numaranın SMS izni olmadığı için kuyruğa alınmadı\r\n"
            "firma1: Alışveriş: 2 ticari mesaj, numaranın SMS izni olmadığı için kuyruğa alınmadı\r\n");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tbQZNAlisverisGonderilen"), "3");
  // "Teşekkürler Şükrü RET yazıp 3434'e gönderin": 43 characters, ş and ü: UCS-2, one part.
  EXPECT_EQ(Scalar("SELECT sms_sayisi FROM tbQZNListe WHERE mesaj_grubu = 8"), "1");

  const ProgramResult status = Admin({"status", "firma1"});
  EXPECT_NE(status.Stdout.find("İzin denetimi: açık; SMS izinli numara: 1, ret: 1"), std::string::npos)
      << status.Stdout;
  const ProgramResult stats = Admin({"stats", "firma1", "--days", "1"});
  std::string squeezed;
  for (const char c : stats.Stdout)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  for (const char* line : {"2026-12-16 Alışveriş 1 1 ", "2026-12-16 Doğum günü 1 1 ",
                           "2026-12-16 Kayıtlı sorgu 4 4 "})
    EXPECT_NE(squeezed.find(line), std::string::npos) << line << "\n" << stats.Stdout;
  EXPECT_NE(squeezed.find("2026-12-16 Alışveriş 1 1 1 0 0 0 0 0 2\n"), std::string::npos) << stats.Stdout;

  // Later runs of the day add nothing: the purchases are handled, the day and the queries done.
  Run();
  EXPECT_EQ(Queue().size(), expected.size());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tbQZNIzinsizMesaj"), "6");
  // Every queued message reached the gateway once, as queued.
  std::vector<std::string> sent;
  for (const SimMessage& message : FSim.State().messages) sent.push_back(message.text);
  EXPECT_EQ(sent.size(), expected.size());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Teşekkürler Şükrü RET yazıp 3434'e gönderin"), 1);
}

// The import is all or nothing, with every line it cannot take named; numbers are kept in one
// form, so a consent given as 0532... matches a message to +90532...; a later refusal wins.
TEST_F(Consent, TheRegisterIsKeptFromAFileAndNumberByNumber) {
  const std::string bad = FInstall.Root() + "/bozuk.csv";
  WriteFile(bad, "\xEF\xBB\xBFnumara,durum,tarih\r\n"
                 "05321234567,ONAY,2026-01-01\r\n"
                 "12345,ONAY,2026-01-01\r\n"
                 "05327654321,EVET,2026-01-01\r\n"
                 "\r\n"
                 "05329998877,RET,31.02.2026\r\n"
                 "05329998877,RET\r\n"
                 "\"05329998877,RET,2026-01-01\r\n");
  const ProgramResult refused = Admin({"consent", "import", "firma1", bad});
  EXPECT_EQ(refused.ExitCode, 1);
  for (const char* line : {"5 satır okunamadı; hiçbir kayıt eklenmedi",
                           "satır 3: '12345' kullanılabilir bir cep telefonu numarası değil",
                           "satır 4: durum 'EVET' geçersiz", "satır 6: tarih '31.02.2026' geçersiz",
                           "satır 7: 2 alan var, başlıkta 3", "satır 8: kapanmamış tırnak"})
    EXPECT_NE(refused.Stderr.find(line), std::string::npos) << line << "\n" << refused.Stderr;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tbQZNIzin"), "0");

  ImportRegister();
  const std::string file = FInstall.Root() + "/izinler.csv";
  const ProgramResult again = Admin({"consent", "import", "firma1", file});
  EXPECT_NE(again.Stdout.find("4 satır okundu, 0 kayıt eklendi (4 zaten vardı)"), std::string::npos)
      << again.Stdout;
  EXPECT_EQ(Scalar("SELECT group_concat(gsm || ':' || kanal || ':' || onay || ':' || "
                   "COALESCE(kaynak, ''), ' | ') FROM (SELECT * FROM tbQZNIzin ORDER BY tarih)"),
            "905329998877:ARAMA:1:İYS | 905321234567:SMS:1:İYS | "
            "905327654321:SMS:1:mağaza formu; kasa 2 | 905327654321:SMS:0:" + file);

  struct Verdict {
    const char* number;
    const char* says;
  };
  const auto shows = [&](const Verdict& AVerdict) {
    const ProgramResult show = Admin({"consent", "show", "firma1", AVerdict.number});
    EXPECT_EQ(show.ExitCode, 0) << show.Stderr;
    EXPECT_NE(show.Stdout.find(AVerdict.says), std::string::npos) << AVerdict.number << "\n" << show.Stdout;
  };
  shows({"+90 532 123 45 67", "SMS          : izinli"});
  shows({"5327654321", "SMS          : ret"});
  shows({"05329998877", "SMS          : kayıt yok"});
  // Added and refused by hand, at the database's clock or at a moment given.
  AdminOk({"consent", "add", "firma1", "05329998877", "--source", "telefonla"});
  shows({"05329998877", "SMS          : izinli"});
  AdminOk({"consent", "refuse", "firma1", "05329998877", "--at", "2026-12-16 09:55"});
  shows({"05329998877", "SMS          : ret"});
  EXPECT_EQ(Admin({"consent", "add", "firma1", "12345"}).ExitCode, 2);
  EXPECT_EQ(Admin({"consent", "add", "firma1", "05321234567", "--at", "dün"}).ExitCode, 2);
}

}  // namespace
}  // namespace nvq::test
