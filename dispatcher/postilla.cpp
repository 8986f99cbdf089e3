// The delivery run's walk: send, then report, each in its own guard, per business database.
#include "dispatcher/postilla.h"

#include <exception>

#include "dispatcher/business_databases.h"
#include "dispatcher/settings_file.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"

namespace nvq {

// Carries out the delivery run, from the control database down to the single business database.
// Execute opens the control connection, which also fills FGateway, binds one gateway client from
// it and walks the databases; ServeDatabase connects each where needed and hands it to DeliverOn,
// which loads the account, sends and then collects reports. Failures gather as lines in one log
// that the levels share.
void LoadSMSAyarlari(TSMSAyarlari& ASMSAyarlari, db::Connection& AConnection) {
  const db::ResultSet row = AConnection.Query("SELECT * FROM tbQZNSMSAyarlari");
  const char* const columns[] = {"kullanici_adi", "parola",     "kanal_kodu",
                                 "developer",     "originator", "sms_tipi"};
  // Checked before the first assignment, so a missing column leaves ASMSAyarlari as it was.
  for (const char* column : columns)
    if (!row.HasColumn(column))
      throw db::DatabaseError(std::string("tbQZNSMSAyarlari tablosunda '") + column +
                              "' sütunu yok");
  if (row.Eof()) {
    ASMSAyarlari.KullaniciAdi = ASMSAyarlari.Parola = ASMSAyarlari.KanalKodu = "";
    ASMSAyarlari.Developer = ASMSAyarlari.Originator = "";
    ASMSAyarlari.SMSTipi = 0;
    return;
  }
  ASMSAyarlari.KullaniciAdi = row.AsString("kullanici_adi");
  ASMSAyarlari.Parola = row.AsString("parola");
  ASMSAyarlari.KanalKodu = row.AsString("kanal_kodu");
  ASMSAyarlari.Developer = row.AsString("developer");
  ASMSAyarlari.Originator = row.AsString("originator");
  ASMSAyarlari.SMSTipi = static_cast<int>(row.AsInteger("sms_tipi"));
}

TPostilla::TPostilla(const TRunEnvironment& AEnvironment) : FEnvironment(AEnvironment) {}
TPostilla::~TPostilla() = default;

bool TPostilla::OpenProgramConnection() {
  // Dropped first, so a failed attempt leaves no connection of an earlier Execute behind.
  FProgramConnection.reset();
  try {
    const IXMLAyarlarType settings = ReadSettingsFile(FEnvironment.SettingsPath);
    FGateway = ReadGatewaySettings(settings.Gateway());
    FProgramConnection = ConnectProgramDatabase(settings, FEnvironment);
    return true;
  } catch (const std::exception&) {
    // The trigger run has already told why the control database is out of reach.
    return false;
  }
}

void TPostilla::Execute() {
  FLog.clear();
  if (!OpenProgramConnection()) return;
  // Must follow OpenProgramConnection, which reads the gateway settings used here.
  const std::unique_ptr<ApiServiceSoap> gateway = BindApiService(EndpointUrl(FGateway), FGateway);
  WalkBusinessDatabases(*FProgramConnection, FEnvironment,
                        [&](db::Connection& business, const std::string& name) {
                          // Catches what DeliverOn lets out, such as a failed load of the account,
                          // so the walk goes on to the next database.
                          try {
                            ServeDatabase(business, name, *gateway);
                          } catch (const std::exception& e) {
                            FLog.push_back(name + ": " + e.what());
                          }
                          // Reached after a caught failure as well as after success, since the
                          // handler above does not rethrow.
                          business.Disconnect();
                        });
}

void TPostilla::ServeDatabase(db::Connection& AConnection, const std::string& AName,
                              ApiServiceSoap& AGateway) {
  try {
    if (!AConnection.Connected()) AConnection.Connect();
  } catch (const std::exception&) {
    // The trigger run has already told why this database is out of reach.
    return;
  }
  DeliverOn(AConnection, AName, FGateway, FEnvironment.LocalClock, AGateway, FLog);
}

bool DeliveryDue(db::Connection& AConnection, const DateTime& ANow) {
  // The report check runs only when the sender has nothing to do; one reason is enough.
  return TSMSGonder::AnythingToDo(AConnection, ANow) || TSMSRapor::AnythingToDo(AConnection);
}

void DeliverOn(db::Connection& AConnection, const std::string& AName,
               const TGatewaySettings& AGatewaySettings, const Clock& ALocalClock,
               ApiServiceSoap& AGateway, std::vector<std::string>& ALog) {
  TSMSAyarlari smsAyarlari;
  LoadSMSAyarlari(smsAyarlari, AConnection);
  // A step's failure is told; one that takes the whole database down ends its work here,
  // after one wait, instead of waiting again in the next step.
  auto step = [&](const char* ALabel, auto AWork) {
    // Returns false only for a database error that ends the work on the whole database. Any other
    // failure is logged and gives true, so a failed send does not keep the reports from being
    // collected.
    try {
      AWork();
      return true;
    } catch (const db::DatabaseError& e) {
      if (e.EndsDatabaseWork()) {
        ALog.push_back(AName + ": Veri tabanı bu çalışmada bırakıldı (" + ALabel + "): " + e.what());
        return false;
      }
      ALog.push_back(AName + ": " + ALabel + ": " + e.what());
    } catch (const std::exception& e) {
      ALog.push_back(AName + ": " + ALabel + ": " + e.what());
    }
    return true;
  };
  TSMSGonder sender(AConnection, smsAyarlari, AGateway, AGatewaySettings.PaketBoyutu, ALocalClock);
  // Marks where this database's sending lines begin. Notes are inserted here in reverse, which
  // restores their order: with 2 lines before, an error at index 2 and notes A and B, B goes in at
  // 2, then A at 2, giving A, B, error.
  const size_t before = ALog.size();
  const bool goOn = step("Gönderim", [&] { sender.SMSGonder(); });
  // What the sender noted comes before the error that ended it.
  for (auto note = sender.Notes().rbegin(); note != sender.Notes().rend(); ++note)
    ALog.insert(ALog.begin() + static_cast<std::ptrdiff_t>(before), AName + ": " + *note);
  // Left only after the notes are merged, so they reach the log even when the database is given
  // up.
  if (!goOn) return;
  // The result is ignored because no step follows that it could hold back.
  step("Rapor", [&] {
    TSMSRapor(AConnection, smsAyarlari, AGateway, AGatewaySettings.PaketBoyutu).RaporGetir();
  });
}

}  // namespace nvq
