// The settings written as named values of tbQZNAyarlar; records added to the register, never
// changed or removed (a refusal is a later record, not a deletion).
#include "admin/consent_commands.h"

#include <memory>
#include <ostream>
#include <set>
#include <tuple>

#include "platform/text.h"
#include "queue/consent.h"
#include "triggers/trigger_context.h"
#include "admin/command_helpers.h"
#include "admin/consent_csv.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

// Runs the "consent" commands: switching the check, setting the footer, and importing, adding or
// showing consent records. They all connect through OpenRegister, which insists on the program's
// tables before it hands out the connection. Import and Record share one insert statement and one
// parameter list, so the same record counts once whether it comes from a file or by hand. Record
// and Show both pass the typed number through ConsentNumber, so a number is looked up in the form
// in which it was recorded.
struct TRecordOptions {
  std::string Database;
  std::string Number;
  std::string Source;
  std::string At;
};

std::unique_ptr<db::Connection> OpenRegister(TAdminContext& AContext, const std::string& ADatabase) {
  std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(ADatabase);
  RequireProgramTables(*connection, ADatabase);
  return connection;
}

// Replaces a setting by deleting and inserting, which works the same whether the name had no row,
// one or several, and leaves exactly one. Both statements share a transaction, so a failed insert
// does not leave the setting deleted.
void WriteSetting(db::Connection& AConnection, const std::string& AName, const std::string& AValue) {
  db::Transaction transaction(AConnection);
  AConnection.Execute(std::string("DELETE FROM ") + kAyarTablosu + " WHERE ayar = :ayar",
                      {{"ayar", AName}});
  AConnection.Execute(std::string("INSERT INTO ") + kAyarTablosu + " (ayar, deger) VALUES (:ayar, :deger)",
                      {{"ayar", AName}, {"deger", AValue}});
  transaction.Commit();
}

// The setting is committed before the consents are counted; if counting fails, the switch has
// still taken effect. Switching off returns early, as the counts matter only while the check is
// on.
void SwitchChecking(TAdminContext& AContext, const std::string& ADatabase, bool AOn) {
  const std::unique_ptr<db::Connection> connection = OpenRegister(AContext, ADatabase);
  WriteSetting(*connection, kIzinDenetimiAyari, AOn ? "1" : "0");
  std::ostream& out = AContext.Out();
  if (!AOn) {
    out << ADatabase << ": izin denetimi kapalı; ticari mesajlar izin aranmadan gider.\n";
    return;
  }
  const TConsentCounts counts = CountSmsConsent(*connection);
  out << ADatabase << ": izin denetimi açık; ticari mesajlar (kutlamalar, alışveriş teşekkürleri, "
      << "ticari sorgular) yalnızca SMS izni kayıtlı numaralara gider. İzinli numara: "
      << counts.Consented << ", ret: " << counts.Refused << ".\n";
  // A warning only: the check stays on even though no number has consent yet.
  if (counts.Consented == 0)
    out << "Uyarı: kayıtlı izin yok; 'postilla-admin consent import " << ADatabase
        << " DOSYA.csv' ile yükleyene kadar ticari mesajların hiçbiri gitmez.\n";
}

// The text is read and trimmed before the database is opened, so an unreadable file fails without
// a connection. Text of nothing but blanks becomes empty and counts as removal, which stores an
// empty value rather than deleting the row. The reported size is in bytes, not characters: in
// UTF-8 a "ş" counts as two.
void SetFooter(TAdminContext& AContext, const std::string& ADatabase, const std::string& AText) {
  const std::string footer = Trim(ReadTemplateArgument(AContext.In(), AText));
  const std::unique_ptr<db::Connection> connection = OpenRegister(AContext, ADatabase);
  WriteSetting(*connection, kRetMetniAyari, footer);
  if (footer.empty())
    AContext.Out() << ADatabase << ": ret metni kaldırıldı.\n";
  else
    AContext.Out() << ADatabase << ": ticari mesajların sonuna eklenecek: \"" << footer << "\" ("
                   << footer.size() << " bayt; mesajın parça sayısına dahildir).\n";
}

// The source is not part of the comparison, so a known record given again with another source adds
// nothing and the first source stays. A consent and a refusal of the same moment differ in onay
// and are both kept.
std::string InsertRecordSql() {
  const std::string table = kIzinTablosu;
  // The same record (number, channel, moment, kind) counts once, however often it is given.
  return "INSERT INTO " + table + " (gsm, kanal, onay, kaynak, tarih) SELECT :gsm, :kanal, "
         ":onay, :kaynak, :tarih WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE gsm = :gsm "
         "AND kanal = :kanal AND tarih = :tarih AND onay = :onay)";
}

// The names must match the placeholders in InsertRecordSql. The kind is stored as 1 or 0, and Show
// reads 1 as consent.
db::Params RecordParams(const TConsentRecord& ARecord) {
  return {{"gsm", ARecord.Gsm},
          {"kanal", ARecord.Kanal},
          {"onay", int64_t{ARecord.Onay ? 1 : 0}},
          {"kaynak", ARecord.Kaynak},
          {"tarih", ARecord.Tarih}};
}

// The whole file is read and turned into records before the transaction starts, so an exception on
// the way there leaves the register untouched.
void Import(TAdminContext& AContext, const std::string& ADatabase, const std::string& AFile,
            const std::string& ASource) {
  const std::string text = ReadFileText(AFile, "İzin dosyası");
  const std::unique_ptr<db::Connection> connection = OpenRegister(AContext, ADatabase);
  // The database's clock rather than this machine's, as in Record when no moment is given.
  const DateTime now = ReadServerDateTime(*connection);
  const std::vector<TConsentRecord> records =
      ReadConsentCsv(text, ASource.empty() ? AFile : ASource, now);
  // Uses the same four fields as the insert statement, so a repetition within the file is dropped
  // before it gets to the database. Of repeated rows the first one is kept, with its source.
  std::set<std::tuple<std::string, std::string, DateTime, bool>> seen;
  std::vector<db::Params> rows;
  int64_t consents = 0, refusals = 0;
  for (const TConsentRecord& record : records) {
    // Repeated rows are left out of the consent and refusal counts but stay in the number of rows
    // read. With 5 rows, one of them a repetition, 4 are sent; if the table already has one of
    // those, 3 are added, the message says 2 were there already, and consents and refusals add up
    // to 4.
    if (!seen.insert({record.Gsm, record.Kanal, record.Tarih, record.Onay}).second) continue;
    rows.push_back(RecordParams(record));
    (record.Onay ? consents : refusals) += 1;
  }
  // All or nothing: one transaction.
  db::Transaction transaction(*connection);
  // Without rows the statement is not even prepared, and the empty transaction is committed with 0
  // added.
  const int64_t added = rows.empty() ? 0 : connection->Prepare(InsertRecordSql())->ExecuteRows(rows);
  transaction.Commit();
  AContext.Out() << ADatabase << ": " << records.size() << " satır okundu, " << added
                 << " kayıt eklendi (" << static_cast<int64_t>(records.size()) - added
                 << " zaten vardı); dosyada onay " << consents << ", ret " << refusals << ".\n";
}

// The number and the date are checked before the database is opened, so a mistyped argument ends
// as a usage error without a connection.
void Record(TAdminContext& AContext, const TRecordOptions& AOptions, bool AOnay) {
  const std::optional<std::string> number = ConsentNumber(AOptions.Number);
  if (!number || number->size() > 32)
    throw TUsageError("'" + AOptions.Number + "' kullanılabilir bir cep telefonu numarası değil");
  std::optional<DateTime> at;
  // The condition also assigns: a given moment is parsed into at, and an empty result is the
  // error. Without --at it stays empty, and the database's clock supplies the moment below.
  if (!AOptions.At.empty() && !(at = DateTime::ParseWritten(AOptions.At)))
    throw TUsageError("--at için '" + AOptions.At + "' geçersiz: \"GG.AA.YYYY SS:DD\" ya da \"YYYY-AA-GG SS:DD\" bekleniyor");
  const std::unique_ptr<db::Connection> connection = OpenRegister(AContext, AOptions.Database);
  // Records made by hand are always for the SMS channel.
  const TConsentRecord record{.Gsm = *number,
                              .Kanal = kSmsKanali,
                              .Onay = AOnay,
                              .Kaynak = AOptions.Source.empty() ? "postilla-admin" : AOptions.Source,
                              .Tarih = at ? *at : ReadServerDateTime(*connection)};
  connection->Execute(InsertRecordSql(), RecordParams(record));
  AContext.Out() << AOptions.Database << ": " << *number << " için SMS "
                 << (AOnay ? "izni" : "reddi") << " kaydedildi (" << record.Tarih.ToIso().substr(0, 19)
                 << ").\n";
}

void Show(TAdminContext& AContext, const std::string& ADatabase, const std::string& ANumber) {
  const std::optional<std::string> number = ConsentNumber(ANumber);
  if (!number) throw TUsageError("'" + ANumber + "' kullanılabilir bir cep telefonu numarası değil");
  const std::unique_ptr<db::Connection> connection = OpenRegister(AContext, ADatabase);
  const TConsentSettings settings = ReadConsentSettings(*connection);
  std::ostream& out = AContext.Out();
  out << "Numara       : " << *number << "\n"
      << "İzin denetimi: " << (settings.Check ? "açık" : "kapalı (ticari mesajlar izin aranmadan gider)")
      << "\n";
  TTextTable table({"tarih", "kanal", "durum", "kaynak"});
  bool smsRecords = false;
  // Oldest first; at the same moment a refusal (0) comes before a consent (1). The rows are
  // collected here and printed only after the summary line.
  for (db::ResultSet rows = connection->Query(
           std::string("SELECT * FROM ") + kIzinTablosu + " WHERE gsm = :gsm ORDER BY tarih, onay",
           {{"gsm", *number}});
       !rows.Eof(); rows.Next()) {
    // Remembers whether any record concerns SMS; records of other channels are listed but do not
    // count for the summary.
    smsRecords |= rows.AsString("kanal") == kSmsKanali;
    table.AddRow({rows.AsDateTime("tarih").ToIso().substr(0, 19), rows.AsString("kanal"),
                  rows.AsInteger("onay") == 1 ? "ONAY" : "RET", rows.AsString("kaynak")});
  }
  // HasSmsConsent alone decides whether the number may be messaged. smsRecords only splits the
  // negative answer: with SMS records it is a refusal, without them there is no record, even if
  // the table lists other channels.
  out << "SMS          : "
      << (HasSmsConsent(*connection, *number) ? "izinli (ticari mesaj alabilir)"
          : smsRecords                        ? "ret (ticari mesaj almaz)"
                                              : "kayıt yok (denetim açıkken ticari mesaj almaz)")
      << "\n";
  if (!table.Empty()) table.Print(out);
}

}  // namespace

// As with the account commands, the variables filled by parsing are held by shared pointers in the
// callbacks, while AContext is only referenced and must outlive the parse.
void AddConsentCommands(TCommand& ARoot, TAdminContext& AContext) {
  TCommand& consent = ARoot.AddCommand(
      "consent", "Ticari mesajlar için alıcı izni (İYS): denetim, ret metni ve izin kayıtları (tbQZNIzin)");
  consent.RequireSubcommand();
  AddNamedCommand(consent, "on",
                  "İzin denetimini açar: ticari mesajlar yalnızca SMS izni olan numaralara gider",
                  [&AContext](const std::string& ADatabase) { SwitchChecking(AContext, ADatabase, true); });
  AddNamedCommand(consent, "off", "İzin denetimini kapatır (öntanımlı)",
                  [&AContext](const std::string& ADatabase) { SwitchChecking(AContext, ADatabase, false); });

  auto footer = std::make_shared<std::string>();
  TCommand& footerCommand = AddNamedCommand(
      consent, "footer", "Ticari mesajların sonuna eklenen ret metni ('' kaldırır)",
      [&AContext, footer](const std::string& ADatabase) { SetFooter(AContext, ADatabase, *footer); });
  // Declared after the database name that AddNamedCommand has already added, so it is the second
  // positional argument: "footer DB TEXT".
  footerCommand.Option("metin", *footer, "Ör. \"RET yazıp 3434'e gönderin\"; @DOSYA ya da -")
      .Required();

  // The first string is the file, the second the source for rows that name none; if that is empty
  // too, Import uses the file's path.
  auto import = std::make_shared<std::pair<std::string, std::string>>();
  TCommand& importCommand = AddNamedCommand(
      consent, "import", "CSV dosyasından izin ve ret kayıtları ekler (hepsi ya da hiçbiri)",
      [&AContext, import](const std::string& ADatabase) {
        Import(AContext, ADatabase, import->first, import->second);
      });
  importCommand.Option("dosya", import->first, "numara;durum;kanal;tarih;kaynak başlıklı CSV")
      .Required();
  importCommand.Option("--source", import->second, "Kaynak sütunu boş satırların kaynağı");

  // Each pass makes its own options object and copies onay into the callback, so "add" and
  // "refuse" share no state.
  for (const bool onay : {true, false}) {
    auto options = std::make_shared<TRecordOptions>();
    TCommand& command = consent.AddCommand(
        onay ? "add" : "refuse", onay ? "Numaranın SMS iznini kaydeder" : "Numaranın SMS reddini kaydeder");
    command.Option("veritabani", options->Database, "Veri tabanının adı").Required();
    command.Option("numara", options->Number, "Cep telefonu numarası").Required();
    command.Option("--source", options->Source, "Kaynak (öntanımlı: postilla-admin)");
    command.Option("--at", options->At, "Anı, \"GG.AA.YYYY SS:DD\" ya da \"YYYY-AA-GG SS:DD\" (öntanımlı: veri tabanının saati)");
    command.OnChosen([&AContext, options, onay] { Record(AContext, *options, onay); });
  }

  auto number = std::make_shared<std::string>();
  TCommand& show = AddNamedCommand(consent, "show", "Numaranın izin durumunu ve kayıtlarını gösterir",
                                   [&AContext, number](const std::string& ADatabase) {
                                     Show(AContext, ADatabase, *number);
                                   });
  show.Option("numara", *number, "Cep telefonu numarası").Required();
}

}  // namespace nvq::admin
