// Showing and changing the one account row; a value not given stays as it was.
#include "admin/account_commands.h"

#include <memory>
#include <optional>
#include <ostream>

#include "admin/command_helpers.h"
#include "admin/secret_input.h"
#include "admin/settings_row.h"
#include "admin/trigger_catalog.h"
#include "queue/sms_parts.h"
#include "admin/system_tables.h"

namespace nvq::admin {
namespace {

// Declares the "account" command with its "show" and "set" subcommands and runs them against the
// settings row of the named business database. The arguments of "set" are parsed into a
// TAccountOptions shared with the callback; SetAccount turns the ones that were given into column
// values and writes them in one call. An optional without a value means that the column is left
// alone. Both commands open their own connection and check that tbQZNSMSAyarlari is there before
// they use it.
struct TAccountOptions {
  std::string Database;
  std::optional<std::string> User, Channel, Developer, Originator;
  std::optional<int64_t> SmsType;
  std::optional<std::string> TurkishShift;
  bool Password = false;
};

// A missing row is not a failure: the command that creates it is printed and the function returns
// normally, so the exit status stays 0.
void ShowAccount(TAdminContext& AContext, const std::string& ADatabase) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireTables(*connection, ADatabase, {"tbQZNSMSAyarlari"});
  const db::ResultSet row = FirstSettingsRow(*connection, "tbQZNSMSAyarlari");
  if (row.Eof()) {
    AContext.Out() << ADatabase << ": ağ geçidi hesabı tanımlı değil; 'postilla-admin account set "
                   << ADatabase << "' ile tanımlayın.\n";
    return;
  }
  std::ostream& out = AContext.Out();
  // The password is only tested for being empty; its text never reaches the stream. The Turkish
  // table counts as off when the column is missing as well as when it holds anything but 1.
  out << "kullanıcı adı : " << row.AsString("kullanici_adi") << "\n"
      << "parola        : " << (row.AsString("parola").empty() ? "(boş)" : "(ayarlı, gösterilmez)")
      << "\n"
      << "kanal kodu    : " << row.AsString("kanal_kodu") << "\n"
      << "developer     : " << row.AsString("developer") << "\n"
      << "gönderen adı  : " << row.AsString("originator") << "\n"
      << "sms tipi      : " << row.AsString("sms_tipi") << "\n"
      << "türkçe tablo  : "
      << (row.HasColumn(kTurkceKaydirmaSutunu) && row.AsInteger(kTurkceKaydirmaSutunu) == 1
              ? "açık (Ğ ğ İ ı Ş ş ç tek kaydırma tablosuyla; parçalar buna göre sayılır)"
              : "kapalı (Türkçe karakterli metin UCS-2 sayılır)")
      << "\n";
}

// Nothing is written until all values have been collected, so a bad value or an empty command line
// leaves the row as it was.
void SetAccount(TAdminContext& AContext, const TAccountOptions& AOptions) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, {"tbQZNSMSAyarlari"});
  db::Params values;
  // Appends to the captured list only for an option that was given; WriteSettingsRow gets no entry
  // for the others.
  const auto set = [&values](const char* AColumn, const std::optional<std::string>& AValue) {
    if (AValue) values.push_back({AColumn, *AValue});
  };
  set("kullanici_adi", AOptions.User);
  set("kanal_kodu", AOptions.Channel);
  set("developer", AOptions.Developer);
  set("originator", AOptions.Originator);
  if (AOptions.SmsType) values.push_back({"sms_tipi", *AOptions.SmsType});
  if (AOptions.TurkishShift)
    values.push_back({kTurkceKaydirmaSutunu,
                      ParseSettingValue(OnOffSetting(kTurkceKaydirmaSutunu, ""), *AOptions.TurkishShift)});
  // Asked for after the database has been opened and its table checked, so an operator is not
  // prompted for a password when the database cannot be reached.
  if (AOptions.Password)
    values.push_back({"parola", ReadSecret(AContext.In(), "Ağ geçidi parolası: ")});
  // --ask-password alone is enough to pass, because it adds parola to the list whatever was typed.
  if (values.empty())
    throw TUsageError("Değiştirilecek bir değer verilmedi (--user, --ask-password, --channel, "
                      "--developer, --originator, --sms-type, --turkish-shift)");

  // Needed only on the way to a write; ShowAccount gets by with tbQZNSMSAyarlari alone.
  RequireProgramTables(*connection, AOptions.Database);
  WriteSettingsRow(*connection, "tbQZNSMSAyarlari", std::move(values));
  AContext.Out() << AOptions.Database << ": ağ geçidi hesabı kaydedildi.\n";
}

}  // namespace

// AContext is captured by reference in the callbacks and must outlive the parse that runs them.
void AddAccountCommands(TCommand& ARoot, TAdminContext& AContext) {
  TCommand& account =
      ARoot.AddCommand("account", "Bir veri tabanının ağ geçidi hesabı (tbQZNSMSAyarlari)");
  account.RequireSubcommand();
  AddNamedCommand(account, "show", "Hesabı gösterir (parola gösterilmez)",
                  [&AContext](const std::string& AName) { ShowAccount(AContext, AName); });

  // Parsing writes into these fields long after this function has returned; the callback's copy of
  // the pointer keeps them alive until then.
  auto options = std::make_shared<TAccountOptions>();
  TCommand& set = account.AddCommand("set", "Hesabı kaydeder; verilmeyen değerler kalır");
  set.Option("veritabani", options->Database, "Veri tabanının adı").Required();
  set.Option("--user", options->User, "Ağ geçidi kullanıcı adı");
  set.Flag("--ask-password", options->Password,
           "Parolayı istemden ya da standart girdinin ilk satırından okur");
  set.Option("--channel", options->Channel, "Kanal kodu");
  set.Option("--developer", options->Developer, "Developer (iş numarası)");
  set.Option("--originator", options->Originator, "Gönderen adı");
  set.Option("--sms-type", options->SmsType, "SMS tipi (tamsayı)");
  set.Option("--turkish-shift", options->TurkishShift,
             "on: ağ geçidi Türkçe tek kaydırma tablosunu kullanır (Ğ ğ İ ı Ş ş ç 7 bitte); "
             "off (öntanımlı): Türkçe karakterli metin UCS-2 gider");
  set.OnChosen([&AContext, options] { SetAccount(AContext, *options); });
}

}  // namespace nvq::admin
