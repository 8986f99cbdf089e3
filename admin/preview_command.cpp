// The trigger run on a preview connection, and the queue rows it added.
#include "admin/preview_command.h"

#include <map>
#include <memory>
#include <ostream>

#include "dispatcher/sms_check.h"
#include "platform/clock.h"
#include "queue/message_names.h"
#include "admin/preview_connection.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

// Shows which messages a trigger run at a chosen moment would queue, then has the run's writes
// rolled back. AddPreviewCommand ties the command line to Preview through a shared
// TPreviewOptions, and PreviewMoment turns the written time into the moment of the run's fixed
// clock. Preview wraps the opened connection in a TPreviewConnection, notes the highest queue id,
// lets TSMSCheck run and reads back the rows above that id. The reading must happen while the
// wrapper lives, because its destructor ends the transaction that holds those rows.
struct TPreviewOptions {
  std::string Database;
  std::string At;
};

DateTime PreviewMoment(const std::string& AText, const TAdminContext& AContext) {
  if (AText.empty()) return AContext.Now();
  const std::optional<DateTime> moment = DateTime::ParseWritten(AText);
  if (!moment)
    throw TUsageError("--at için '" + AText + "' geçersiz: \"GG.AA.YYYY SS:DD\" ya da \"YYYY-AA-GG SS:DD\" bekleniyor");
  return *moment;
}

void Preview(TAdminContext& AContext, const TPreviewOptions& AOptions) {
  const DateTime at = PreviewMoment(AOptions.At, AContext);
  // The run's own clocks stand at the moment asked for; SQL Server keeps its own clock.
  const FixedClock clock(at);
  const TRunEnvironment environment{AContext.SettingsPath(), clock, clock,
                                    AContext.Environment().Regional};
  std::unique_ptr<db::Connection> inner =
      AContext.OpenBusiness(AOptions.Database, AContext.BusinessSettings(AOptions.Database), clock);
  RequireTables(*inner, AOptions.Database, {"tbQZNListe", "tbQZNSonKontrol"});
  // From here on inner is null and every statement goes through preview. Its destructor rolls back
  // on every way out of this function, an exception from the run included.
  TPreviewConnection preview(std::move(inner));
  // Taken before the run: with 120 as the highest id, the listing holds only ids from 121 on.
  // COALESCE turns the NULL of an empty table into 0, so every new row is listed.
  const int64_t lastId = preview.Query("SELECT COALESCE(MAX(id), 0) AS son FROM tbQZNListe", {})
                             .AsInteger("son");

  TSMSCheck check(environment);
  const std::string result = check.ExecuteOn(preview, AOptions.Database);

  std::ostream& out = AContext.Out();
  out << AOptions.Database << ": " << at.ToIso().substr(0, 16)
      << " anındaki çalışma (önizleme; hiçbir şey yazılmadı)\n";
  TTextTable table({"grup", "numara", "metin", "parça", "gönderim aralığı", "hemen"});
  std::map<std::string, int> perGroup;
  // Read through preview, since the new rows are uncommitted. If the run lost its transaction,
  // this call throws and no table is printed.
  for (db::ResultSet rows = preview.Query("SELECT * FROM tbQZNListe WHERE id > :son ORDER BY id",
                                          {{"son", lastId}});
       !rows.Eof(); rows.Next()) {
    const std::string group = MesajGrubuAdi(static_cast<int>(rows.AsInteger("mesaj_grubu")));
    ++perGroup[group];
    table.AddRow({group, rows.AsString("gsm"), rows.AsString("mesaj"), rows.AsString("sms_sayisi"),
                  rows.AsString("gonderme_baslangic").substr(0, 16) + " - " +
                      rows.AsString("gonderme_bitis").substr(0, 16),
                  rows.AsInteger("hemen_gonder") == 1 ? "evet" : "hayır"});
  }
  if (table.Empty()) {
    out << "Kuyruğa girecek mesaj yok.\n";
  } else {
    table.Print(out);
    out << "\nTetikleyicilere göre:\n";
    for (const auto& [group, count] : perGroup) out << "  " << group << ": " << count << "\n";
  }
  out << "Tetikleyicilerin bildirdiği: " << (result.empty() ? "hata yok" : result) << "\n";
  for (const std::string& note : check.Notes()) out << note << "\n";
}

}  // namespace

// Parsing fills the options after this function has returned; the callback's shared_ptr keeps them
// alive. AContext is held by reference and must outlive the commands.
void AddPreviewCommand(TCommand& ARoot, TAdminContext& AContext) {
  auto options = std::make_shared<TPreviewOptions>();
  TCommand& preview = ARoot.AddCommand(
      "preview",
      "Tetikleyicileri bir çalışmanın yapacağı gibi çalıştırır ve kuyruğa girecek mesajları "
      "gösterir; her şey geri alınır (işaretler dahil)");
  preview.Option("veritabani", options->Database, "Veri tabanının adı").Required();
  preview.Option("--at", options->At,
                 "Çalışma anı, \"GG.AA.YYYY SS:DD\" ya da \"YYYY-AA-GG SS:DD\" (öntanımlı: şimdi; SQL Server'ın kendi "
                 "saati değişmez)");
  preview.OnChosen([&AContext, options] { Preview(AContext, *options); });
}

}  // namespace nvq::admin
