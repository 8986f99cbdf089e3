// Counting the queue by day, group and outcome.
#include "admin/stats_command.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>

#include "gateway/report_status_texts.h"
#include "queue/consent.h"
#include "queue/message_names.h"
#include "admin/svg_chart.h"
#include "admin/system_tables.h"
#include "admin/text_table.h"

namespace nvq::admin {
namespace {

// Prints message counts per day and group for the last days and, when a path is given, writes a
// stacked bar chart of the same counts. One grouped query yields a status and a mark per row,
// OutcomeOf turns that pair into an outcome, and the rows add up in maps keyed by date and group.
// Held-back messages come from a second query into the same totals. The table and the chart both
// read these maps, so the counting has to be finished first.
enum TOutcome { ocDelivered, ocNotDelivered, ocSent, ocRefused, ocInDoubt, ocWaiting, ocCount };

struct TOutcomeStyle {
  const char* Name;
  const char* Color;
};

// Indexed by TOutcome, so the order must follow the enum: table headers and chart series both pair
// entry i here with count i.
constexpr std::array<TOutcomeStyle, ocCount> kOutcomes = {{
    {"Teslim edildi", "#2e7d32"},
    {"Teslim edilemedi", "#ef6c00"},
    {"Gönderildi, sonuç yok", "#1565c0"},
    {"Gönderilmedi", "#c62828"},
    {"Belirsiz", "#6a1b9a"},
    {"Beklemede", "#9e9e9e"},
}};

struct TStatsOptions {
  std::string Database;
  int Days = 14;
  std::string Svg;
  bool ByGroup = false;
};

// Colours for the message groups of a chart split by group, in the order the groups appear.
constexpr std::array<const char*, 8> kGroupColors = {"#1565c0", "#2e7d32", "#ef6c00", "#6a1b9a",
                                                     "#00838f", "#c62828", "#9e9d24", "#4e342e"};

using TCounts = std::array<int64_t, ocCount>;

// What a day and group add up to beside the outcomes: messages, the SMS parts they take, and
// commercial messages held back for lack of consent (never queued).
struct TTotals {
  int64_t Messages = 0;
  int64_t Parts = 0;
  // Counted from a separate table and not included in Messages, so a group can have held-back
  // messages and no queued ones.
  int64_t HeldBack = 0;
};

// AMark: 1 delivered, 2 in doubt, 3 a report that tells no outcome (queued, sent, pending).
TOutcome OutcomeOf(int64_t ADurum, int64_t AMark) {
  switch (ADurum) {
    case 0: return ocWaiting;
    case 1: return ocSent;
    case 2: return AMark == 2 ? ocInDoubt : ocRefused;
    // Every status other than 0, 1 and 2 lands here. Mark 3 keeps the message at sent; a mark of 0
    // or 2 counts as not delivered.
    default: return AMark == 1 ? ocDelivered : AMark == 3 ? ocSent : ocNotDelivered;
  }
}

void Stats(TAdminContext& AContext, const TStatsOptions& AOptions) {
  if (AOptions.Days < 1 || AOptions.Days > 366)
    throw TUsageError("--days 1 ile 366 arasında olmalı");
  const std::unique_ptr<db::Connection> connection = AContext.OpenBusiness(AOptions.Database);
  RequireTables(*connection, AOptions.Database, {"tbQZNListe"});
  // Today is one of the days, hence the 1: with 14 days on 20 March the period starts on 7 March,
  // 13 days back.
  const DateTime first = AContext.Now().DateOnly().AddDays(1 - AOptions.Days);
  const db::Dialect& dialect = connection->SqlDialect();
  // The outcome mark is computed below and grouped by its name: SQL Server takes a grouped
  // expression with parameters in it for another expression than the selected one.
  const db::ResultSet rows = connection->Query(
      "SELECT gun, mesaj_grubu, durum, isaret, COUNT(*) AS n, SUM(sms_sayisi) AS parca FROM "
      "(SELECT " +
          dialect.DateOnly("kayit_tarihi") +
          " AS gun, mesaj_grubu, durum, sms_sayisi, CASE WHEN aciklama = :iletildi THEN 1 WHEN aciklama = "
          ":belirsiz THEN 2 WHEN aciklama IN (:kuyrukta, :tekrar, :gonderilmis, :rapor_yok) "
          "THEN 3 ELSE 0 END AS isaret FROM tbQZNListe WHERE kayit_tarihi >= :ilk) sayim "
          "GROUP BY gun, mesaj_grubu, durum, isaret",
      {{"iletildi", RaporDurumuAciklamasi("OPN")},
       {"belirsiz", std::string(kBelirsizGonderim)},
       {"kuyrukta", RaporDurumuAciklamasi("QUE")},
       {"tekrar", RaporDurumuAciklamasi("RQU")},
       {"gonderilmis", RaporDurumuAciklamasi("SNT")},
       {"rapor_yok", RaporDurumuAciklamasi("PND")},
       {"ilk", first}});

  // Operator[] on these maps creates zeroed counts for a new key, so the loops below can add
  // without a check. Keys sort by ISO date and then group number, which gives the table its row
  // order.
  std::map<std::pair<std::string, int64_t>, TCounts> perDayGroup;
  std::map<std::pair<std::string, int64_t>, TTotals> totals;
  std::map<std::string, TCounts> perDay;
  for (db::ResultSet r = rows; !r.Eof(); r.Next()) {
    const std::string date = r.AsDateTime("gun").ToIso().substr(0, 10);
    const TOutcome outcome = OutcomeOf(r.AsInteger("durum"), r.AsInteger("isaret"));
    const std::pair<std::string, int64_t> key = {date, r.AsInteger("mesaj_grubu")};
    // Added, not assigned, because several rows can share an outcome: status 0 is waiting whatever
    // its mark, so marks 0 and 3 arrive as two rows for one cell.
    perDayGroup[key][outcome] += r.AsInteger("n");
    totals[key].Messages += r.AsInteger("n");
    totals[key].Parts += r.AsInteger("parca");
    perDay[date][outcome] += r.AsInteger("n");
  }
  // A database not yet given the table has held nothing back.
  if (db::TableExists(*connection, kIzinsizMesajTablosu))
    for (db::ResultSet r = connection->Query(
             "SELECT gun, mesaj_grubu, COUNT(*) AS n FROM (SELECT " +
                 dialect.DateOnly("kayit_tarihi") + " AS gun, mesaj_grubu FROM " +
                 kIzinsizMesajTablosu + " WHERE kayit_tarihi >= :ilk) izinsiz GROUP BY gun, "
                 "mesaj_grubu",
             {{"ilk", first}});
         !r.Eof(); r.Next()) {
      const std::pair<std::string, int64_t> key = {r.AsDateTime("gun").ToIso().substr(0, 10),
                                                   r.AsInteger("mesaj_grubu")};
      // The table loop walks perDayGroup, not totals; without this zeroed entry the held-back
      // count would get no row.
      perDayGroup[key];  // a day and group with nothing queued but something held back
      totals[key].HeldBack += r.AsInteger("n");
    }

  std::vector<std::string> headers = {"gün", "grup", "mesaj", "parça"};
  for (const TOutcomeStyle& outcome : kOutcomes) headers.push_back(outcome.Name);
  headers.push_back("İzin yok, gönderilmedi");
  TTextTable table(headers);
  for (const auto& [key, counts] : perDayGroup) {
    const TTotals& sum = totals[key];
    std::vector<std::string> cells = {key.first, MesajGrubuAdi(static_cast<int>(key.second)),
                                      std::to_string(sum.Messages), std::to_string(sum.Parts)};
    for (const int64_t count : counts) cells.push_back(std::to_string(count));
    cells.push_back(std::to_string(sum.HeldBack));
    table.AddRow(cells);
  }
  if (table.Empty()) AContext.Out() << AOptions.Database << ": son " << AOptions.Days
                                    << " günde kuyruğa giren mesaj yok.\n";
  else table.Print(AContext.Out());

  if (AOptions.Svg.empty()) return;
  std::vector<std::string> labels;
  std::vector<std::string> dates;
  // Lists every day of the period, also those without rows, so the chart's axis has no gaps. The
  // date 2024-03-07 gets the label 07.03.
  for (int i = 0; i < AOptions.Days; ++i) {
    const std::string date = first.AddDays(i).ToIso().substr(0, 10);
    dates.push_back(date);
    labels.push_back(date.substr(8, 2) + "." + date.substr(5, 2));
  }
  std::vector<TChartSeries> series;
  if (AOptions.ByGroup) {
    // One series a message group that queued something in the period, counting its messages.
    std::map<int64_t, size_t> seriesOfGroup;
    // A group known only from held-back messages has Messages at 0 and gets no series. The index 0
    // is a placeholder until the next loop, which numbers the groups in ascending order.
    for (const auto& [key, sum] : totals)
      if (sum.Messages > 0) seriesOfGroup.emplace(key.second, 0);
    for (auto& [group, index] : seriesOfGroup) {
      index = series.size();
      // The palette has eight colours and starts again after them: the ninth series, index 8,
      // takes colour 0. Values start as zeros, one per day, so days without an entry stay at 0.
      series.push_back({MesajGrubuAdi(static_cast<int>(group)),
                        kGroupColors[index % kGroupColors.size()],
                        std::vector<int64_t>(dates.size(), 0)});
    }
    for (size_t day = 0; day < dates.size(); ++day)
      for (const auto& [group, index] : seriesOfGroup) {
        // Uses find, not operator[], so that looking up a missing day and group adds no entry to
        // totals.
        const auto found = totals.find({dates[day], group});
        if (found != totals.end()) series[index].Values[day] = found->second.Messages;
      }
  } else {
    for (const TOutcomeStyle& outcome : kOutcomes) series.push_back({outcome.Name, outcome.Color, {}});
    for (const std::string& date : dates) {
      // A day without messages still pushes a zero to each series, which keeps Values aligned with
      // labels.
      const TCounts counts = perDay.count(date) ? perDay.at(date) : TCounts{};
      for (size_t o = 0; o < ocCount; ++o) series[o].Values.push_back(counts[o]);
    }
  }
  // Written beside the target and renamed over it: a failed write leaves no half chart.
  const std::string partial = AOptions.Svg + ".yaziliyor";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << StackedBarChartSvg(AOptions.Database + ": son " + std::to_string(AOptions.Days) +
                                   " günün mesajları" +
                                   (AOptions.ByGroup ? " (mesaj grubuna göre)" : ""),
                               "mesaj sayısı", labels, series);
    // The flush forces buffered text out, so a write error such as a full disk shows up here and
    // not unnoticed in the destructor.
    if (!file.flush()) {
      std::remove(partial.c_str());
      throw TAdminError("Grafik yazılamadı: " + AOptions.Svg);
    }
  }
  if (std::rename(partial.c_str(), AOptions.Svg.c_str()) != 0) {
    std::remove(partial.c_str());
    throw TAdminError("Grafik yazılamadı: " + AOptions.Svg);
  }
  AContext.Out() << "Grafik yazıldı: " << AOptions.Svg << "\n";
}

}  // namespace

void AddStatsCommand(TCommand& ARoot, TAdminContext& AContext) {
  auto options = std::make_shared<TStatsOptions>();
  TCommand& stats = ARoot.AddCommand(
      "stats", "Son günlerin mesajları gün ve gruba göre: mesaj ve SMS parçası sayısı, teslim edilen, "
               "reddedilen, belirsiz, bekleyen, izin olmadığı için gönderilmeyen");
  stats.Option("veritabani", options->Database, "Veri tabanının adı").Required();
  stats.Option("--days", options->Days, "Kaç gün (öntanımlı 14)");
  stats.Option("--svg", options->Svg, "Yığılmış çubuk grafiği bu SVG dosyasına yazar");
  stats.Flag("--by-group", options->ByGroup,
             "Grafikte çubukları sonuca göre değil mesaj grubuna göre böler");
  // The callback holds its own share of the options, so they outlive this function. AContext is
  // captured by reference and must still exist when the command runs.
  stats.OnChosen([&AContext, options] { Stats(AContext, *options); });
}

}  // namespace nvq::admin
