// Every SQL text the system sends, in the form SQL Server receives, checked against a golden
// table. A whole trigger run and delivery run go in-process over a business database; every
// connection they make reports the T-SQL dialect and records what it is sent, while the
// embedded copy of the data answers (the session set-up, which only SQL Server knows, is
// recorded and not run; a claim, which only the dialect can write, runs in the copy's own
// form). A changed or a new text shows here; each trigger adds its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "db/sqlite_connection.h"
#include "db/sqlite_dialect.h"
#include "db/tsql_dialect.h"
#include "dispatcher/database_lease.h"
#include "dispatcher/postilla.h"
#include "dispatcher/program_schema.h"
#include "dispatcher/sms_check.h"
#include "triggers/trigger_list.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"
#include "tests/support/business_db.h"
#include "tests/support/business_fixture.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/tsql_golden_texts.h"

namespace nvq::test {
namespace {

// The T-SQL dialect, remembering for every claim it writes the embedded copy's form of it.
class TClaimTranslatingDialect final : public db::Dialect {
 public:
  std::string ServerNow() const override { return T().ServerNow(); }
  std::string HourOf(const std::string& AExpr) const override { return T().HourOf(AExpr); }
  std::string MinuteOf(const std::string& AExpr) const override { return T().MinuteOf(AExpr); }
  std::string DayOf(const std::string& AExpr) const override { return T().DayOf(AExpr); }
  std::string MonthOf(const std::string& AExpr) const override { return T().MonthOf(AExpr); }
  std::string YearOf(const std::string& AExpr) const override { return T().YearOf(AExpr); }
  std::string DateOnly(const std::string& AExpr) const override { return T().DateOnly(AExpr); }
  std::string OneChar(const std::string& AExpr) const override { return T().OneChar(AExpr); }
  std::vector<std::string> TriggerSessionSetup() const override { return T().TriggerSessionSetup(); }
  std::string SchemaFamily() const override { return T().SchemaFamily(); }
  std::string CreateTableIfMissing(const std::string& ATable, const std::string& AColumns) const override {
    return T().CreateTableIfMissing(ATable, AColumns);
  }
  std::string CreateIndexIfMissing(const std::string& AIndex, const std::string& ATable,
                                   const std::string& AColumns, TIndexKind AKind) const override {
    return T().CreateIndexIfMissing(AIndex, ATable, AColumns, AKind);
  }
  std::string SetSavepoint(const std::string& AName) const override { return T().SetSavepoint(AName); }
  std::string RollbackToSavepoint(const std::string& AName) const override {
    return T().RollbackToSavepoint(AName);
  }
  std::string ReleaseSavepoint(const std::string& AName) const override {
    return T().ReleaseSavepoint(AName);
  }
  std::string FirstRows(const std::string& ASelect, int ARows) const override {
    return T().FirstRows(ASelect, ARows);
  }
  std::string ClaimRows(const db::TClaimSql& AClaim) const override {
    const std::string text = T().ClaimRows(AClaim);
    FEmbedded[text] = db::SqliteDialect().ClaimRows(AClaim);
    return text;
  }
  bool ReturnsChangedRows() const override { return T().ReturnsChangedRows(); }
  // The embedded form of a claim this dialect wrote; "" for any other text.
  std::string Embedded(const std::string& ASql) const {
    const auto found = FEmbedded.find(ASql);
    return found == FEmbedded.end() ? "" : found->second;
  }

 private:
  static const db::Dialect& T() { return db::TsqlDialect(); }
  mutable std::map<std::string, std::string> FEmbedded;
};

// A connection that records each text it is sent, once, in the order first sent.
class TRecordingConnection final : public db::Connection {
 public:
  TRecordingConnection(std::unique_ptr<db::Connection> AInner, std::vector<std::string>& ASent)
      : FInner(std::move(AInner)), FSent(ASent) {}

  void Connect() override { FInner->Connect(); }
  void Disconnect() override { FInner->Disconnect(); }
  bool Connected() const override { return FInner->Connected(); }
  int64_t Execute(const std::string& ASql, const db::Params& AParams) override {
    Record(ASql);
    const auto setup = db::TsqlDialect().TriggerSessionSetup();
    if (std::find(setup.begin(), setup.end(), ASql) != setup.end()) return 0;
    // Savepoints are recorded in their T-SQL form and set in the embedded copy's own.
    for (const auto& [form, run] : SavepointForms())
      if (ASql.rfind(form, 0) == 0) {
        (FInner.get()->*run)(ASql.substr(form.size()));
        return 0;
      }
    static const std::regex createIfMissing(R"(^IF OBJECT_ID\(N'\w+', N'U'\) IS NULL CREATE TABLE )");
    static const std::regex indexIfMissing(
        R"(^IF NOT EXISTS \(SELECT 1 FROM sys\.indexes WHERE name = N'\w+' AND object_id = OBJECT_ID\(N'\w+'\)\) CREATE (UNIQUE )?INDEX )");
    std::string embedded = std::regex_replace(ASql, createIfMissing, "CREATE TABLE IF NOT EXISTS ");
    embedded = std::regex_replace(embedded, indexIfMissing, "CREATE $1INDEX IF NOT EXISTS ");
    return FInner->Execute(embedded, AParams);
  }
  db::ResultSet Query(const std::string& ASql, const db::Params& AParams) override {
    Record(ASql);
    const std::string claim = FDialect.Embedded(ASql);
    return FInner->Query(claim.empty() ? EmbeddedForm(ASql) : claim, AParams);
  }
  db::ResultSet QueryVerbatim(const std::string& ASql) override {
    Record(ASql);
    return FInner->QueryVerbatim(ASql);
  }
  std::unique_ptr<db::Statement> Prepare(const std::string& ASql) override {
    Record(ASql);
    return FInner->Prepare(ASql);
  }
  std::unique_ptr<db::InsertStatement> PrepareInsert(const std::string& ATable,
                                                     const std::vector<std::string>& AColumns,
                                                     const std::string& AKeyColumn) override {
    Record(db::TsqlInsertWithKeySql(ATable, AColumns, AKeyColumn));
    return FInner->PrepareInsert(ATable, AColumns, AKeyColumn);
  }
  const db::Dialect& SqlDialect() const override { return FDialect; }
  void BeginTransaction() override { FInner->BeginTransaction(); }
  void Commit() override { FInner->Commit(); }
  void Rollback() noexcept override { FInner->Rollback(); }
  bool InTransaction() const override { return FInner->InTransaction(); }

 private:
  using TSavepointStep = void (db::Connection::*)(const std::string&);
  static std::vector<std::pair<std::string, TSavepointStep>> SavepointForms() {
    return {{db::TsqlDialect().SetSavepoint(""), &db::Connection::Savepoint},
            {db::TsqlDialect().RollbackToSavepoint(""), &db::Connection::RollbackToSavepoint}};
  }

  // T-SQL date parts and conversions in the forms the embedded copy knows.
  static std::string EmbeddedForm(std::string ASql) {
    static const std::pair<std::regex, const char*> forms[] = {
        // The first rows of a query: TOP on SQL Server, LIMIT in the copy.
        {std::regex(R"(^SELECT TOP \((\d+)\) (.*)$)"), "SELECT $2 LIMIT $1"},
        {std::regex(R"(\bDAY\(([\w.]+)\))"), "CAST(strftime('%d', $1) AS INTEGER)"},
        {std::regex(R"(\bMONTH\(([\w.]+)\))"), "CAST(strftime('%m', $1) AS INTEGER)"},
        {std::regex(R"(\bYEAR\(([\w.]+)\))"), "CAST(strftime('%Y', $1) AS INTEGER)"},
        {std::regex(R"(\bCONVERT\(char\(1\), ([\w.]+)\))"), "substr(CAST($1 AS TEXT), 1, 1)"},
        {std::regex(R"(\bDATEPART\(hour, ([\w:]+(\(\))?)\))"), "CAST(strftime('%H', $1) AS INTEGER)"},
        {std::regex(R"(\bDATEPART\(minute, ([\w:]+(\(\))?)\))"), "CAST(strftime('%M', $1) AS INTEGER)"},
        {std::regex(R"(\bCONVERT\(date, ([\w:]+(\(\))?)\))"), "date($1)"},
    };
    for (const auto& [tsql, embedded] : forms) ASql = std::regex_replace(ASql, tsql, embedded);
    return ASql;
  }

  void Record(const std::string& ASql) {
    if (std::find(FSent.begin(), FSent.end(), ASql) == FSent.end()) FSent.push_back(ASql);
  }

  std::unique_ptr<db::Connection> FInner;
  std::vector<std::string>& FSent;
  TClaimTranslatingDialect FDialect;
};

class TsqlGolden : public BusinessFixture {
 protected:
  TRunEnvironment RecordingEnvironment() {
    TRunEnvironment environment = Environment();
    environment.MakeConnection = [this](const db::ConnectionSettings& ASettings,
                                        const Clock& AClock) -> std::unique_ptr<db::Connection> {
      return std::make_unique<TRecordingConnection>(db::MakeConnection(ASettings, AClock), FSent);
    };
    return environment;
  }

  std::vector<std::string> FSent;
};

// Printed as C++ literals, so that a deliberate change can be taken over into the table.
std::string AsLiterals(const std::vector<std::string>& ATexts) {
  std::string out;
  for (const auto& text : ATexts) out += "      \"" + text + "\",\n";
  return out;
}

TEST_F(TsqlGolden, EveryTextOfTheRunsHasItsSqlServerForm) {
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  FInstall.UseGateway(sim.HostPort());
  FInstall.AddBusinessDb("firma1");
  FInstall.AddBusinessDb("firma2");  // no marks yet: the run creates its row
  Sql("firma1",
      "DELETE FROM tbQZNSonKontrol;"
      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi, ozel_gunler, taksit_hatirlatma, "
      "gecikmis_odeme) VALUES ('2026-12-15 09:00:00.000', NULL, NULL, NULL);"
      "INSERT INTO tbQZNAlisVeris (aktif, mesaj, Dakika, gonderme_tipi) "
      "VALUES (1, 'Sayın {{MusteriAdi}}', 0, 0);"
      "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (1, 'Şükrü', 'Güneş', "
      "'0532 123 45 67');"
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
      "lToplamMiktar) VALUES (100, 1, '2026-12-15 09:30:00.000', 250, 1);"
      // Consent checking on: the customer consented, a second buyer did not.
      "INSERT INTO tbQZNAyarlar (ayar, deger) VALUES ('izin_denetimi', '1'), "
      "('ret_metni', 'RET yazıp 3434''e gönderin');"
      "INSERT INTO tbQZNIzin (gsm, kanal, onay, kaynak, tarih) VALUES ('905321234567', 'SMS', 1, "
      "'İYS', '2026-01-01 00:00:00.000');"
      "INSERT INTO tbMusteri (nMusteriID, sAdi, sSoyadi, sGSM) VALUES (2, 'İzinsiz', 'Alıcı', "
      "'05329998877');"
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, dteKayitTarihi, lNetTutar, "
      "lToplamMiktar) VALUES (101, 2, '2026-12-15 09:40:00.000', 250, 1);"
      "INSERT INTO tbQZNSMSAyarlari (kullanici_adi, parola, kanal_kodu, developer, originator, "
      "sms_tipi) VALUES ('magaza', 'gizli', 'CG1', 'JOB7', 'NVQ', 0);"
      "INSERT INTO tbQZNSorguListesi (otomatik_calistir, saat, xml, mesaj, cep_telefonu_alani) "
      "VALUES (1, '1899-12-30 10:00:00.000', CAST('<OzelSorgu><Sorgu>SELECT sAdi AS ad, sGSM AS "
      "telefon FROM tbMusteri WHERE nMusteriID = :no</Sorgu><Parametre><Adi>no</Adi><Value>1"
      "</Value></Parametre></OzelSorgu>' AS BLOB), 'Kampanya {{ad}}', 'telefon');"
      // Store summaries at the top of the hour and an approved prepaid order.
      "INSERT INTO tbQZNPerakende (aktif, net_satis_gonder, gonderme_tipi) VALUES (1, 1, 0);"
      "INSERT INTO tbQZNYetkiliKullanici (id, cep_telefonu) VALUES (1, '05321112233');"
      "INSERT INTO tbQZNYetkiliKullaniciDepo (yetkili_kullanici_id, depo_kodu) VALUES (1, 'A01');"
      "INSERT INTO tbDepoTipi (sDepoTipi) VALUES ('MGZ');"
      "INSERT INTO tbDepo (sDepo, sDepoTipi) VALUES ('A01', 'MGZ');"
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sMagaza, nGirisCikis, dteFaturaTarihi, "
      "dteKayitTarihi, lNetTutar, lToplamMiktar) VALUES (91, 1, 'A01', 3, '2026-12-15 00:00:00.000', "
      "'2026-12-15 08:00:00.000', 300, 2);"
      "INSERT INTO tbQZNOnOdemeliSiparis (aktif, mesaj) VALUES (1, '{{Tarih}} {{Tutar}}');"
      "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, dteOnayTarihi, "
      "sAciklama) VALUES (7, 91, 0, '2026-12-15 00:00:00.000', '1');");
  // The daily triggers: a birthday, a wedding anniversary and a child's birthday today, an
  // installment due yesterday and one five days overdue.
  Sql("firma1",
      "UPDATE tbMusteri SET lKodu = 7, dteDogumTarihi = '1980-12-15 00:00:00.000', "
      "dteEvlilikTarihi = '2005-12-15 00:00:00.000' WHERE nMusteriID = 1;"
      "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) VALUES "
      "(1, 'Ada', 'Güneş', '2010-12-15 00:00:00.000');"
      "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, dogum_gunu_mesaj, evlilik_yildonumu_gonder, "
      "evlilik_yildonumu_mesaj, cocuk_dogum_gunu_gonder, cocuk_dogum_gunu_mesaj) "
      "VALUES (1, 'a', 1, 'b', 1, 'c');"
      "INSERT INTO tbKasiyer (sKasiyerRumuzu) VALUES ('K');"
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sKasiyerRumuzu, dteFaturaTarihi) "
      "VALUES (90, 1, 'K', '2026-11-01 00:00:00.000');"
      "INSERT INTO tbTaksit (nAlisverisID, dteTarihi, lTutari) VALUES "
      "(90, '2026-12-14 00:00:00.000', 100), (90, '2026-12-10 00:00:00.000', 100);"
      "INSERT INTO tbOdeme (nTaksitID, lOdemeTutar) VALUES (1, 40);"
      "INSERT INTO tbQZNTaksit (aktif, kalan_gun, mesaj) VALUES (1, 1, '{{Tutar}}');"
      "INSERT INTO tbQZNGecikmisOdeme (aktif, geciken_gun, mesaj) VALUES (1, 5, '{{Tutar}}');");
  const TRunEnvironment environment = RecordingEnvironment();
  EXPECT_EQ(TSMSCheck(environment).Execute(), "");
  TPostilla(environment).Execute();
  {
    TRecordingConnection connection(Open("firma1"), FSent);
    TSMSAyarlari account;
    account.KullaniciAdi = "magaza";
    account.Parola = "gizli";
    TSMSItem item;
    item.GSM = "05321234567";
    item.Mesaj = "Kampanya";
    int toplam = 0, basarili = 0, basarisiz = 0;
    EXPECT_TRUE(TSMSGonder(connection, account, *sim.Client(), 1000, FLocalClock)
                    .SMSItemListesiGonder({item}, false, toplam, basarili, basarisiz));
    // More than one slice: the walk goes on from the last row claimed.
    Sql("firma1",
        "INSERT INTO tbQZNListe (mesaj_grubu, gsm, mesaj, durum, hemen_gonder, kayit_tarihi) VALUES "
        "(10, '05321234567', 'bir', 0, 1, '2026-12-15 09:00:00.000'), "
        "(10, '05321234567', 'iki', 0, 1, '2026-12-15 09:01:00.000');");
    EXPECT_TRUE(TSMSGonder(connection, account, *sim.Client(), 1, FLocalClock).SMSGonder());
  }
  {
    // A lease renewed, which a run as short as this one never needs: the keeper thread alone
    // records meanwhile.
    const TDatabaseLease lease(
        environment.MakeConnection(db::SqliteSettings(FInstall.DataFolder(), "firma1"), FServerClock),
        TLeaseSettings{std::chrono::milliseconds(40)}, "postilla");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  {
    // The look a run takes before it works on a database, every part of it asked (the run
    // stops at the first that is due): the texts are what counts here, not the answers.
    TRecordingConnection connection(Open("firma1"), FSent);
    EXPECT_TRUE(ProgramSchemaUpToDate(connection));
    EXPECT_TRUE(TSMSCheck(environment).AnythingDue(connection));
    std::string record;
    std::vector<std::string> notes;
    TTriggerContext context(connection, FLocalClock, TRegionalSettings::Turkish(), record, notes);
    const db::ResultSet marks = connection.Query("SELECT * FROM tbQZNSonKontrol", {});
    for (const TTriggerDescriptor* trigger : TriggerList())
      if (const auto* everyRun = std::get_if<TEveryRun>(&trigger->Schedule))
        everyRun->Due(context, marks);
    DeliveryDue(connection, FLocalClock.Now());
    TSMSRapor::AnythingToDo(connection);
  }
  // The chain really ran: the messages went out and came back reported.
  EXPECT_EQ(Query("firma1", "SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 3 AND mesaj_grubu "
                            "IN (3, 8, 10)").AsInteger("n"), 3);
  EXPECT_EQ(Query("firma1", "SELECT COUNT(*) AS n FROM tbQZNListe WHERE mesaj_grubu IN (4, 5, 6, 7, 9)")
                .AsInteger("n"),
            5);
  EXPECT_EQ(Query("firma1", "SELECT durum FROM tbQZNListe WHERE mesaj = 'Kampanya Şükrü RET yazıp "
                            "3434''e gönderin'")
                .AsInteger("durum"),
            3);
  EXPECT_EQ(Query("firma1", "SELECT COUNT(*) AS n FROM tbQZNIzinsizMesaj").AsInteger("n"), 1);

  EXPECT_EQ(FSent, TsqlGoldenTexts()) << "sent:\n" << AsLiterals(FSent);
}

TEST(TsqlDialectGolden, FragmentsAndFormsAreThoseOfSqlServer) {
  const db::Dialect& d = db::TsqlDialect();
  const std::pair<std::string, std::string> cases[] = {
      {d.ServerNow(), "GETDATE()"},
      {d.HourOf("t.saat"), "DATEPART(hour, t.saat)"},
      {d.MinuteOf("t.saat"), "DATEPART(minute, t.saat)"},
      {d.DayOf("m.dteDogumTarihi"), "DAY(m.dteDogumTarihi)"},
      {d.MonthOf("m.dteDogumTarihi"), "MONTH(m.dteDogumTarihi)"},
      {d.YearOf(":tarih"), "YEAR(:tarih)"},
      {d.DateOnly("t.dteTarihi"), "CONVERT(date, t.dteTarihi)"},
      {d.OneChar("m.bYazismaEvAdresinemi"), "CONVERT(char(1), m.bYazismaEvAdresinemi)"},
      {d.TriggerSessionSetup().at(0), "SET DATEFORMAT dmy"},
      {db::TsqlInsertWithKeySql("tbQZNListe", {"gsm", "mesaj"}, "id"),
       "INSERT INTO tbQZNListe (gsm, mesaj) VALUES (:gsm, :mesaj); "
       "SELECT CAST(SCOPE_IDENTITY() AS BIGINT) AS id"},
      {db::UpdateRowSql("tbQZNListe", {"durum", "aciklama"}, "id"),
       "UPDATE tbQZNListe SET durum = :durum, aciklama = :aciklama WHERE id = :id"},
      {d.FirstRows("SELECT id FROM tbQZNListe ORDER BY id", 1000),
       "SELECT TOP (1000) id FROM tbQZNListe ORDER BY id"},
      {d.ClaimRows({"tbQZNListe", "id", "durum = :durum", "durum = 0 AND id <= :son", "durum = 0",
                    "kayit_tarihi, id", 500, "id, gsm"}),
       "DECLARE @claimed TABLE (id bigint PRIMARY KEY); UPDATE tbQZNListe SET durum = :durum "
       "OUTPUT inserted.id INTO @claimed WHERE id IN (SELECT TOP (500) id FROM tbQZNListe WITH "
       "(UPDLOCK, READPAST, ROWLOCK) WHERE durum = 0 AND id <= :son ORDER BY kayit_tarihi, id) AND "
       "durum = 0; SELECT id, gsm FROM tbQZNListe WHERE id IN (SELECT id FROM @claimed)"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
  EXPECT_EQ(d.TriggerSessionSetup().size(), 1u);
}

}  // namespace
}  // namespace nvq::test
