// The delivery run's walk: send, then report, each in its own guard, per business database.
#include "dispatcher/postilla.h"

#include <exception>

#include "dispatcher/business_databases.h"
#include "dispatcher/settings_file.h"
#include "gateway/sms_gonder.h"
#include "gateway/sms_rapor.h"

namespace nvq {

void LoadSMSAyarlari(TSMSAyarlari& ASMSAyarlari, db::Connection& AConnection) {
  const db::ResultSet row = AConnection.Query("SELECT * FROM tbQZNSMSAyarlari");
  const char* const columns[] = {"kullanici_adi", "parola",     "kanal_kodu",
                                 "developer",     "originator", "sms_tipi"};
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
  TSMSAyarlari smsAyarlari;
  if (!OpenProgramConnection()) return;
  WalkBusinessDatabases(*FProgramConnection, FEnvironment, [&](db::Connection& business) {
    try {
      ServeDatabase(business, smsAyarlari);
    } catch (const std::exception&) {
      // A database that cannot be served is skipped; its rows wait for the next run.
    }
    business.Disconnect();
  });
}

void TPostilla::ServeDatabase(db::Connection& AConnection, TSMSAyarlari& ASMSAyarlari) {
  AConnection.Connect();
  LoadSMSAyarlari(ASMSAyarlari, AConnection);
  try {
    TSMSGonder(AConnection, ASMSAyarlari, FGateway, FEnvironment.LocalClock).SMSGonder();
  } catch (const std::exception&) {
    // Unsent rows stay in state 0 for the next run; reports are still collected.
  }
  try {
    TSMSRapor(AConnection, ASMSAyarlari, FGateway).RaporGetir();
  } catch (const std::exception&) {
    // Rows without a report stay in state 1 for the next run.
  }
}

}  // namespace nvq
