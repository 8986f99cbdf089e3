// Against a real SQL Server, when NVQ_TEST_MSSQL names a scratch database: the schema
// scripts postilla-admin installs run (twice, upgrades included), every golden text runs as the server
// receives it, and one whole trigger-and-delivery run queues, sends and reports a purchase
// message exactly once. The suite fills the scratch database and drops what it made. Without
// NVQ_TEST_MSSQL only the first test exists, and it says how to enable the rest.
#include <gtest/gtest.h>

#include <map>

#include "db/connection.h"
#include "db/positional_sql.h"
#include "dispatcher/postilla.h"
#include "dispatcher/sms_check.h"
#include "platform/text.h"
#include "tests/support/business_fixture.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/mssql_scratch.h"
#include "tests/support/tsql_golden_texts.h"
#include "admin/schema_install.h"
#include "admin/schema_texts.h"

namespace nvq::test {
namespace {

const FixedClock kNoClock(DateTime::FromParts(1899, 12, 30));

// Every table the suite makes in the scratch database.
const std::vector<std::string> kTables = {
    "tbQZNVeriTabani", "tbQZNListe", "tbQZNSonKontrol", "tbQZNIsaretler", "tbQZNSMSAyarlari",
    "tbQZNAlisVeris", "tbQZNAlisverisGonderilen", "tbQZNOnOdemeliSiparis",
    "tbQZNOnOdemeliSiparisGonderilen", "tbQZNPerakende", "tbQZNYetkiliKullanici",
    "tbQZNYetkiliKullaniciDepo", "tbQZNOzelGun", "tbQZNTaksit", "tbQZNGecikmisOdeme",
    "tbQZNSorguListesi", "tbQZNKilit", "tbMusteri", "tbMusteriCocugu", "tbAlisVeris", "tbAlisverisSiparis",
    "tbDepoTipi", "tbDepo", "tbKasiyer", "tbTaksit", "tbOdeme"};

std::unique_ptr<db::Connection> OpenScratch() {
  auto connection = db::MakeConnection(MssqlSettings(), kNoClock);
  connection->Connect();
  return connection;
}

TEST(SqlServerScratch, RunsWhenNvqTestMssqlNamesAScratchDatabase) {
  if (!MssqlConnectionString()) GTEST_SKIP() << kMssqlHowTo;
  auto connection = OpenScratch();
  EXPECT_EQ(connection->SqlDialect().ServerNow(), "GETDATE()");
  EXPECT_NE(connection->Query("SELECT @@VERSION AS v").AsString("v").find("SQL Server"),
            std::string::npos);
}

// The cases below exist only with NVQ_TEST_MSSQL (one parameter: its connection string).
std::vector<std::string> ScratchDatabases() {
  if (const auto text = MssqlConnectionString()) return {*text};
  return {};
}

class SqlServerRun : public BusinessFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    FConnection = OpenScratch();
    DropMssqlTables(*FConnection, kTables);
    // The scripts postilla-admin installs, each twice: they may run again harmlessly.
    for (const bool control : {true, false})
      for (const std::string& script : admin::SchemaScripts("sqlserver", control))
        for (int round = 0; round < 2; ++round)
          for (const std::string& batch : admin::ScriptStatements(admin::SchemaTexts().at(script), "sqlserver"))
            FConnection->Execute(batch);
    RunMssqlScript(*FConnection, std::string(NVQ_SOURCE_DIR) + "/tests/data/sqlserver/erp.sql");
  }
  void TearDown() override {
    if (FConnection && FConnection->Connected()) DropMssqlTables(*FConnection, kTables);
  }

  int64_t Count(const std::string& AFrom) {
    return FConnection->Query("SELECT COUNT(*) AS n FROM " + AFrom).AsInteger("n");
  }

  std::unique_ptr<db::Connection> FConnection;
};

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SqlServerRun);

TEST_P(SqlServerRun, TheQueueTakesOutsideTextsOfAnyLength) {
  FConnection->Execute(
      "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum) VALUES (1, :gsm, :mesaj, 0)",
      {{"gsm", std::string(300, '5')}, {"mesaj", std::string(9000, 'm')}});
  FConnection->Execute("UPDATE tbQZNListe SET aciklama = :aciklama, originator = :originator",
                       {{"aciklama", std::string(6000, 'a')}, {"originator", std::string(80, 'o')}});
  db::ResultSet row = FConnection->Query(
      "SELECT LEN(gsm) AS g, LEN(mesaj) AS m, LEN(aciklama) AS a, LEN(originator) AS o FROM tbQZNListe");
  EXPECT_EQ(row.AsInteger("g"), 300);
  EXPECT_EQ(row.AsInteger("m"), 9000);
  EXPECT_EQ(row.AsInteger("a"), 6000);
  EXPECT_EQ(row.AsInteger("o"), 80);
}

// Each golden text runs on the server with values of its parameters' types, inside a
// transaction that is rolled back.
TEST_P(SqlServerRun, EveryGoldenTextRunsOnTheServer) {
  const DateTime when = DateTime::FromParts(2026, 12, 5, 9, 30, 0, 123);
  const std::map<std::string, db::Value> samples = {
      {"isaret", std::string("alisveris_tekrar")}, {"deger", when}, {"since", when.AddDays(-1)},
      {"upto", when}, {"tutar_min", Money::FromWhole(0)}, {"tutar_max", *Money::Parse("1000.5")},
      {"adet_min", int64_t{0}}, {"adet_max", int64_t{100}}, {"mesaj_grubu", int64_t{1}},
      {"gsm", std::string("05321234567")}, {"mesaj", std::string("Sayın Şükrü Güneş")},
      {"durum", int64_t{0}}, {"rapor_id", db::Value()}, {"aciklama", db::Value()},
      {"hemen_gonder", int64_t{1}}, {"gonderme_baslangic", when}, {"gonderme_bitis", when.AddDays(1)},
      {"sms_sayisi", int64_t{1}}, {"kayit_tarihi", when}, {"gonderme_tarihi", db::Value()},
      {"originator", db::Value()}, {"sms_tipi", db::Value()}, {"id", int64_t{1}},
      {"ay", int64_t{12}}, {"gun_ilk", int64_t{5}}, {"gun_son", int64_t{7}}, {"gun", when.DateOnly()},
      {"ertesi", when.DateOnly().AddDays(1)}, {"tarih", when.AddDays(-30)},
      {"fatura_ilk", when.AddDays(-400)}, {"fatura_son", when}, {"kilit", std::string("veritabani")},
      {"sahip", std::string("deneme|1|1|0")}, {"makine", std::string("sunucu")},
      {"islem_no", int64_t{1}}, {"program", std::string("postilla")}, {"baslangic", when},
      {"bitis", when.AddMinutes(5)}, {"surum", int64_t{0}}};
  db::Transaction transaction(*FConnection);
  for (const std::string& text : TsqlGoldenTexts()) {
    db::Params params;
    for (const std::string& name : db::ToPositionalSql(text).names) {
      const auto sample = samples.find(ToLowerAscii(name));
      ASSERT_NE(sample, samples.end()) << "no sample value for :" << name << " of " << text;
      params.push_back({name, sample->second});
    }
    try {
      if (text.rfind("SELECT", 0) == 0 || text.find("SCOPE_IDENTITY") != std::string::npos)
        FConnection->Query(text, params);
      else
        FConnection->Prepare(text)->Execute(params);
    } catch (const db::DatabaseError& error) {
      ADD_FAILURE() << text << "\n" << error.what();
    }
  }
}

// The chain as a user runs it: the control list and a business database in the scratch
// database, a purchase found by the trigger run, sent and reported by the delivery run; a
// second trigger run queues nothing again.
TEST_P(SqlServerRun, AWholeTriggerAndDeliveryRunQueuesSendsAndReportsOnce) {
  GatewaySimProcess gateway({"--account", "magaza:gizli"});
  const std::string server = "odbc:" + GetParam();
  FInstall.WriteSettings("<VeriTabani><Provider>SQL Server</Provider><Sunucu>" + EscapeXmlText(server) +
                         "</Sunucu><KullaniciAdi></KullaniciAdi><Parola></Parola><VeriTabaniAdi>"
                         "</VeriTabaniAdi></VeriTabani><Gateway><Sunucu>" + gateway.HostPort() +
                         "</Sunucu></Gateway>");
  FConnection->Execute("INSERT INTO tbQZNVeriTabani (aktif, sunucu) VALUES (1, :sunucu)", {{"sunucu", server}});
  for (const char* statement : {
           "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES (DATEADD(minute, -30, GETDATE()))",
           "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) VALUES (1, N'Sayın {{MusteriAdi}}', 0, 0)",
           "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (1, N'Şükrü', N'Güneş', N'0532 123 45 67')",
           "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, lToplamMiktar) "
           "VALUES (100, 1, DATEADD(minute, -10, GETDATE()), 250, 1)",
           "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, sms_tipi) "
           "VALUES (N'magaza', N'gizli', N'CG1', N'JOB7', N'NVQ', 0)"})
    FConnection->Execute(statement);

  EXPECT_EQ(TSMSCheck(Environment()).Execute(), "");
  TPostilla(Environment()).Execute();
  db::ResultSet queued = FConnection->Query("SELECT mesaj, durum FROM tbQZNListe");
  ASSERT_EQ(queued.RowCount(), 1u);
  EXPECT_NE(queued.AsString("mesaj").find("Şükrü"), std::string::npos) << queued.AsString("mesaj");
  EXPECT_EQ(queued.AsInteger("durum"), 3);
  EXPECT_EQ(Count("tbQZNAlisverisGonderilen WHERE AlisVerisId = 100"), 1);

  EXPECT_EQ(TSMSCheck(Environment()).Execute(), "");
  EXPECT_EQ(Count("tbQZNListe"), 1);
  EXPECT_EQ(gateway.State().messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scratch, SqlServerRun, ::testing::ValuesIn(ScratchDatabases()),
                         [](const auto&) { return std::string("SqlServer"); });

}  // namespace
}  // namespace nvq::test
