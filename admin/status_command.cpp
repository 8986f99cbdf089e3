// Gathering a database's state into one JSON document, and printing it for a person.
#include "admin/status_command.h"

#include <sys/stat.h>


#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>

#include <nlohmann/json.hpp>

#include "dispatcher/run_log.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "queue/consent.h"
#include "queue/message_names.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

using nlohmann::json;

// The one line of a run that stopped because it is the year's first day.
constexpr const char* kNewYearLine = "Yılın ilk günü olduğu için işlem iptal edildi";

struct TStatusOptions {
  std::string Database;
  bool Json = false;
};

std::string Shown(const DateTime& AValue) { return AValue.ToIso().substr(0, 19); }

// One column's value as text (null for NULL); dates, stored as dates or as text, as
// "YYYY-MM-DD HH:MM:SS" whatever the database.
json Cell(const db::ResultSet& ARow, const std::string& AColumn) {
  if (ARow.IsNull(AColumn)) return nullptr;
  const db::Value value = ARow.Get(AColumn);
  if (const auto* date = std::get_if<DateTime>(&value)) return Shown(*date);
  const std::string text = ARow.AsString(AColumn);
  if (const std::optional<DateTime> date = DateTime::ParseIso(text)) return Shown(*date);
  return text;
}

json DatabaseStatus(TAdminContext& AContext, const std::string& AName) {
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AName);
  RequireTables(*connection, AName, {"tbQZNListe", "tbQZNSonKontrol", "tbQZNIsaretler"});
  json status = {{"veritabani", AName}};

  json queue = json::array();
  for (db::ResultSet rows = connection->Query(
           "SELECT mesaj_grubu, durum, COUNT(*) AS n FROM tbQZNListe GROUP BY mesaj_grubu, durum "
           "ORDER BY mesaj_grubu, durum");
       !rows.Eof(); rows.Next())
    queue.push_back({{"grup", rows.AsInteger("mesaj_grubu")},
                     {"grup_adi", MesajGrubuAdi(static_cast<int>(rows.AsInteger("mesaj_grubu")))},
                     {"durum", rows.AsInteger("durum")},
                     {"durum_adi", MesajDurumuAdi(static_cast<int>(rows.AsInteger("durum")))},
                     {"sayi", rows.AsInteger("n")}});
  status["kuyruk"] = queue;

  const db::ResultSet oldest = connection->Query(connection->SqlDialect().FirstRows(
      "SELECT id, kayit_tarihi FROM tbQZNListe WHERE durum = 0 ORDER BY kayit_tarihi, id", 1));
  status["en_eski_bekleyen"] =
      oldest.Eof() ? json(nullptr)
                   : json{{"id", oldest.AsInteger("id")}, {"kayit_tarihi", Cell(oldest, "kayit_tarihi")}};

  status["belirsiz"] = connection
                           ->Query("SELECT COUNT(*) AS n FROM tbQZNListe WHERE durum = 2 AND "
                                   "aciklama = :belirsiz",
                                   {{"belirsiz", std::string(kBelirsizGonderim)}})
                           .AsInteger("n");

  json marks = json::object();
  const db::ResultSet lastCheck = connection->Query("SELECT * FROM tbQZNSonKontrol");
  if (!lastCheck.Eof())
    for (const std::string& column : lastCheck.Columns())
      if (!EqualsNoCase(column, "id")) marks[column] = Cell(lastCheck, column);
  for (db::ResultSet rows = connection->Query("SELECT isaret, deger FROM tbQZNIsaretler ORDER BY isaret");
       !rows.Eof(); rows.Next())
    marks[rows.AsString("isaret")] = Cell(rows, "deger");
  status["isaretler"] = marks;

  // A database not yet given the consent tables has checking off and no register.
  if (db::TableExists(*connection, kIzinTablosu) && db::TableExists(*connection, kAyarTablosu)) {
    const TConsentSettings consent = ReadConsentSettings(*connection);
    const TConsentCounts counts = CountSmsConsent(*connection);
    status["izin"] = {{"denetim", consent.Check},
                      {"izinli_numara", counts.Consented},
                      {"ret_numara", counts.Refused},
                      {"ret_metni", consent.Footer.empty() ? json(nullptr) : json(consent.Footer)}};
  }

  // Every runner that works here takes the database's lease, so its row names the last one and
  // when (the server's clock); a lease still held has no end yet. A run that found nothing to
  // do took no lease.
  status["son_calisan"] = nullptr;
  if (db::TableExists(*connection, "tbQZNKilit")) {
    const db::ResultSet lease = connection->Query(
        "SELECT program, makine, baslangic, bitis FROM tbQZNKilit WHERE kilit = 'veritabani'");
    if (!lease.Eof() && !lease.IsNull("program"))
      status["son_calisan"] = {{"program", Cell(lease, "program")},
                               {"makine", Cell(lease, "makine")},
                               {"baslangic", Cell(lease, "baslangic")},
                               {"bitis", Cell(lease, "bitis")}};
  }
  return status;
}

// The last run log, every line, and when it was written; null when there is none.
json LastRunLog() {
  const std::string path = RunLogPath();
  std::ifstream file(path, std::ios::binary);
  struct stat info {};
  if (!file || ::stat(path.c_str(), &info) != 0) return nullptr;
  json lines = json::array();
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!IsValidUtf8(line)) line = ConvertCharset(line, RunLogCharset(), "UTF-8").value_or(line);
    lines.push_back(line);
  }
  if (lines.empty()) lines.push_back("");
  return {{"dosya", path},
          {"yazildi", Shown(LocalTimeOf(info.st_mtim))},
          {"ilk_satir", lines.front()},
          {"satirlar", lines}};
}

// What needs an operator's look: no run log, a run log that reports anything, a database
// whose state cannot be read, rows in doubt. Empty when all is well.
std::vector<std::string> Concerns(const json& AReport) {
  std::vector<std::string> concerns;
  const json& log = AReport["son_calisma"];
  if (log.is_null()) {
    concerns.push_back("çalışma günlüğü yok");
  } else {
    const json& lines = log["satirlar"];
    // The year's first day stops a run by design; it is no fault.
    const bool newYear = lines.size() == 1 && lines[0] == kNewYearLine;
    size_t reported = 0;
    for (const json& line : lines) reported += line.get<std::string>().empty() ? 0 : 1;
    if (reported > 0 && !newYear)
      concerns.push_back("son çalışma günlüğünde " + std::to_string(reported) + " satır hata ya da uyarı");
  }
  for (const json& status : AReport["veritabanlari"]) {
    const std::string name = status["veritabani"].get<std::string>();
    if (status.contains("hata"))
      concerns.push_back(name + ": durum okunamadı");
    else if (status["belirsiz"].get<int64_t>() > 0)
      concerns.push_back(name + ": " + std::to_string(status["belirsiz"].get<int64_t>()) +
                         " mesaj belirsiz");
  }
  return concerns;
}

void PrintDatabase(std::ostream& AOut, const json& AStatus) {
  AOut << "== " << AStatus["veritabani"].get<std::string>() << " ==\n";
  if (AStatus.contains("hata")) {
    AOut << "HATA: " << AStatus["hata"].get<std::string>() << "\n";
    return;
  }
  TTextTable queue({"grup", "durum", "mesaj sayısı"});
  for (const json& row : AStatus["kuyruk"])
    queue.AddRow({row["grup_adi"].get<std::string>(), row["durum_adi"].get<std::string>(),
                  std::to_string(row["sayi"].get<int64_t>())});
  if (queue.Empty()) AOut << "Kuyruk boş.\n";
  else queue.Print(AOut);
  const json& oldest = AStatus["en_eski_bekleyen"];
  if (!oldest.is_null())
    AOut << "En eski bekleyen: id " << oldest["id"].get<int64_t>() << ", kuyruğa girdiği an "
         << (oldest["kayit_tarihi"].is_null() ? "-" : oldest["kayit_tarihi"].get<std::string>()) << "\n";
  const int64_t inDoubt = AStatus["belirsiz"].get<int64_t>();
  AOut << "Belirsiz: " << inDoubt << " mesaj";
  if (inDoubt > 0)
    AOut << " (ağ geçidine ulaşmış olabilir; gerçekten gitmediğinden eminseniz 'postilla-admin "
            "requeue " << AStatus["veritabani"].get<std::string>() << " --in-doubt')";
  AOut << "\n";
  if (AStatus.contains("izin")) {
    const json& consent = AStatus["izin"];
    AOut << "İzin denetimi: " << (consent["denetim"].get<bool>() ? "açık" : "kapalı")
         << "; SMS izinli numara: " << consent["izinli_numara"].get<int64_t>()
         << ", ret: " << consent["ret_numara"].get<int64_t>() << "\n";
  }
  if (const json& last = AStatus["son_calisan"]; !last.is_null()) {
    const auto shown = [](const json& AValue) { return AValue.is_null() ? std::string("-") : AValue.get<std::string>(); };
    AOut << "Son çalışan: " << shown(last["program"]) << " (makine " << shown(last["makine"])
         << "), başlangıç " << shown(last["baslangic"]) << ", "
         << (last["bitis"].is_null()
                 ? std::string("bitti (kilit bırakıldı)")
                 : "sürüyor ya da yarıda kaldı (kilit bitişi " + shown(last["bitis"]) + ")")
         << "\n";
  }
  TTextTable marks({"işaret", "değer"});
  for (const auto& [name, value] : AStatus["isaretler"].items())
    marks.AddRow({name, value.is_null() ? "-" : value.get<std::string>()});
  if (!marks.Empty()) marks.Print(AOut);
}

void Status(TAdminContext& AContext, const TStatusOptions& AOptions) {
  const std::vector<std::string> names =
      AOptions.Database.empty() ? AContext.BusinessNames() : std::vector<std::string>{AOptions.Database};
  if (!AOptions.Database.empty()) AContext.BusinessSettings(AOptions.Database);  // names the known ones
  json report = {{"veritabanlari", json::array()}, {"son_calisma", LastRunLog()}};
  for (const std::string& name : names) {
    try {
      report["veritabanlari"].push_back(DatabaseStatus(AContext, name));
    } catch (const std::exception& error) {
      // One database out of reach does not hide the others.
      report["veritabanlari"].push_back({{"veritabani", name}, {"hata", error.what()}});
    }
  }
  const std::vector<std::string> concerns = Concerns(report);
  report["sonuc"] = concerns.empty() ? "tamam" : "dikkat";
  report["dikkat_nedenleri"] = concerns;
  std::ostream& out = AContext.Out();
  if (AOptions.Json) {
    // A text that is not valid UTF-8 (a driver's message, an old log) must not cost the
    // monitoring system the whole report.
    out << report.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  } else {
    for (const json& status : report["veritabanlari"]) PrintDatabase(out, status);
    if (names.empty()) out << "Tanımlı veri tabanı yok; 'postilla-admin db add' ile ekleyin.\n";
    const json& log = report["son_calisma"];
    if (log.is_null()) {
      out << "Çalışma günlüğü yok (" << RunLogPath() << ").\n";
    } else {
      out << "Son çalışma günlüğü (" << log["dosya"].get<std::string>() << ", "
          << log["yazildi"].get<std::string>() << "):\n";
      const json& lines = log["satirlar"];
      for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = lines[i].get<std::string>();
        out << "  " << (i == 0 && line.empty() ? "(boş satır: tetikleyiciler hatasız çalıştı)" : line) << "\n";
      }
    }
    out << "Sonuç: " << (concerns.empty() ? "tamam" : "DİKKAT") << "\n";
  }
  // The exit status is the verdict, for a monitoring system that reads nothing else.
  if (!concerns.empty()) {
    std::string joined;
    for (const std::string& concern : concerns) joined += (joined.empty() ? "" : "; ") + concern;
    throw TAdminError("Dikkat: " + joined);
  }
}

}  // namespace

void AddStatusCommand(TCommand& ARoot, TAdminContext& AContext) {
  auto options = std::make_shared<TStatusOptions>();
  TCommand& status = ARoot.AddCommand(
      "status", "Kuyruk durumu, en eski bekleyen, belirsiz mesajlar, işaretler ve son çalışma");
  status.Option("veritabani", options->Database, "Yalnız bu veri tabanı (öntanımlı: hepsi)");
  status.Flag("--json", options->Json, "İzleme sistemleri için JSON çıktı");
  status.OnChosen([&AContext, options] { Status(AContext, *options); });
}

}  // namespace nvq::admin
