// Store sales summaries: at the top of every hour, or at up to three set times, each authorised
// user gets one message with today's turnover and quantities of the stores assigned to them.
// Each user's message and the record of its slot (tbQZNPerakendeGonderilen) commit together,
// user by user: one refused summary costs no one else theirs, and a slot at or before a user's
// last one (a second run in the minute, a clock set back) is never queued for that user again.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats.h"
#include "platform/text.h"
#include "triggers/time_of_day.h"
#include "triggers/trigger_descriptor.h"
#include "triggers/trigger_marks.h"
#include "triggers/trigger_settings.h"

namespace nvq {
namespace {

void CheckRetailSummaries(TTriggerContext& AContext);
bool RetailSummariesDue(TTriggerContext& AContext, const db::ResultSet& ALastCheck);

}  // namespace

const TTriggerDescriptor& RetailSummariesTrigger() {
  static const TTriggerDescriptor descriptor = {
      .Name = "store-summaries",
      .Title = "Mağaza satış özetleri",
      .Table = "tbQZNPerakende",
      .Settings = {OnOffSetting("aktif", "tetikleyici açık", true),
                   OnOffSetting("net_satis_gonder", "açık: Ciro ve Net; kapalı: Ciro, Satış ve İade"),
                   IntegerSetting("gonderme_tipi", "0: her saat başı; 1: saat1..saat3'te", 0, 1),
                   OnOffSetting("saat1_aktif", "1. saat açık"), TimeSetting("saat1_saat", "1. saat"),
                   OnOffSetting("saat2_aktif", "2. saat açık"), TimeSetting("saat2_saat", "2. saat"),
                   OnOffSetting("saat3_aktif", "3. saat açık"), TimeSetting("saat3_saat", "3. saat")},
      // The text is built from the figures; there is no template.
      .Consent = TConsentKind::ckInformational,
      .Schedule = TEveryRun{CheckRetailSummaries, RetailSummariesDue},
  };
  return descriptor;
}

namespace {

// The mark earlier versions kept for all users at once: the last slot they queued. A slot at or
// before it went out already.
constexpr const char* kPerakendeDilimIsareti = "perakende_dilim";

// Today's sales (3) and returns (4) per store, stores whose type tbDepoTipi does not know left
// out. The type is tested with EXISTS so that a type listed twice cannot double the figures.
// The day is a range of bound values: invoices dated today count whatever their time.
constexpr const char* kStoreSalesQuery =
    "SELECT Magaza, sMagazaAck, SUM(SatisMiktari) AS SatisMiktari, "
    "SUM(IadeMiktari) AS IadeMiktari, SUM(NetTutar) AS NetTutar "
    "FROM (SELECT a.sMagaza AS Magaza, d.sAciklama AS sMagazaAck, "
    "CASE WHEN a.nGirisCikis = 3 THEN SUM(a.lToplamMiktar) ELSE 0 END AS SatisMiktari, "
    "CASE WHEN a.nGirisCikis = 4 THEN SUM(a.lToplamMiktar) ELSE 0 END AS IadeMiktari, "
    "SUM(a.lNetTutar) AS NetTutar "
    "FROM tbAlisVeris a INNER JOIN tbDepo d ON d.sDepo = a.sMagaza "
    "WHERE EXISTS (SELECT 1 FROM tbDepoTipi t WHERE t.sDepoTipi = d.sDepoTipi) "
    "AND a.nGirisCikis IN (3, 4) AND a.dteFaturaTarihi >= :gun AND a.dteFaturaTarihi < :ertesi "
    "GROUP BY a.sMagaza, d.sAciklama, a.nGirisCikis) tempMagazaCiro "
    "GROUP BY Magaza, sMagazaAck ORDER BY Magaza";

// The figures of one store for today.
struct TDepoSatisInfo {
  std::string DepoKodu;  // as the assignment writes it; empty when the store sold nothing today
  Money Ciro;
  int64_t SatisMiktari = 0;
  int64_t IadeMiktari = 0;
  int64_t Net = 0;
};

// Quantities in a unit that allows fractions count as the nearest whole number, halves to even.
int64_t WholeQuantity(const db::ResultSet& ASales, const std::string& AColumn) {
  return ASales.AsMoney(AColumn).RoundHalfEven();
}

// The figures of the store ADepoKodu: from AStores when read before in this call (codes equal
// without regard to A-Z case), else from the sales query (codes trimmed), remembered when the
// store sold. A store without sales comes back with an empty DepoKodu.
TDepoSatisInfo FindStoreSales(db::ResultSet& ASales, std::vector<TDepoSatisInfo>& AStores,
                              const std::string& ADepoKodu) {
  for (const TDepoSatisInfo& store : AStores)
    if (EqualsNoCase(store.DepoKodu, ADepoKodu)) return store;
  TDepoSatisInfo info;
  const std::string trimmed = Trim(ADepoKodu);
  for (ASales.First(); !ASales.Eof(); ASales.Next()) {
    if (!EqualsNoCase(Trim(ASales.AsString("Magaza")), trimmed)) continue;
    info.DepoKodu = ADepoKodu;
    info.Ciro = ASales.AsMoney("NetTutar");
    info.SatisMiktari = WholeQuantity(ASales, "SatisMiktari");
    info.IadeMiktari = WholeQuantity(ASales, "IadeMiktari");
    break;
  }
  info.Net = info.SatisMiktari - info.IadeMiktari;
  if (!Trim(info.DepoKodu).empty()) AStores.push_back(info);
  return info;
}

std::string StorePart(const TDepoSatisInfo& AStore, bool ANetSatis,
                      const TRegionalSettings& ARegional) {
  std::string part = "Depo: " + AStore.DepoKodu + "; Ciro: " + FormatAmountTL(AStore.Ciro, ARegional);
  if (ANetSatis) return part + "; Net: " + std::to_string(AStore.Net);
  return part + "; Satış: " + std::to_string(AStore.SatisMiktari) +
         "; İade: " + std::to_string(AStore.IadeMiktari);
}

// The slot (date, hour, minute) whose summaries are due at ANow, if any: minute 0 of every
// hour, or the first of the three set times that is switched on and shows ANow's hour and
// minute. Times are read only when switched on.
std::optional<DateTime> DueSlot(const TTriggerSettings& ASettings, const DateTime& ANow) {
  const DateTime slot =
      DateTime::FromParts(ANow.Year(), ANow.Month(), ANow.Day(), ANow.Hour(), ANow.Minute());
  if (ASettings.Integer("gonderme_tipi") == 0)
    return ANow.Minute() == 0 ? std::optional(slot) : std::nullopt;
  for (const char* saat : {"saat1", "saat2", "saat3"}) {
    const std::string prefix = saat;
    if (ASettings.On(prefix + "_aktif") && SameHourMinute(ANow, ASettings.Time(prefix + "_saat")))
      return slot;
  }
  return std::nullopt;
}

// The last slot queued for each user, by user id.
std::map<int64_t, DateTime> LastSlots(db::Connection& AConnection) {
  std::map<int64_t, DateTime> last;
  for (db::ResultSet rows = AConnection.Query(
           "SELECT yetkili_kullanici_id, MAX(dilim) AS son FROM tbQZNPerakendeGonderilen "
           "GROUP BY yetkili_kullanici_id");
       !rows.Eof(); rows.Next())
    last[rows.AsInteger("yetkili_kullanici_id")] = rows.AsDateTime("son");
  return last;
}

// Queues, user by user, one message with the day's figures of the user's stores that sold or
// took returns, for every user whose last slot lies before ASlot; ANetSatis shows the net
// quantity, else sales and returns. A user's unit that fails is named in the error record.
void QueueRetailSummaries(TTriggerContext& AContext, bool ANetSatis, const DateTime& now,
                          const DateTime& ASlot) {
  db::Connection& connection = AContext.Connection();
  const std::map<int64_t, DateTime> lastSlots = LastSlots(connection);
  db::ResultSet users = connection.Query("SELECT * FROM tbQZNYetkiliKullanici");
  const DateTime today = now.DateOnly();
  db::ResultSet sales =
      connection.Query(kStoreSalesQuery, {{"gun", today}, {"ertesi", today.AddDays(1)}});
  // Read once per store and call: two users of one store see the same figures.
  std::vector<TDepoSatisInfo> stores;
  const std::unique_ptr<db::TUnitWriter> writer = AContext.NewUnitWriter();
  for (; !users.Eof(); users.Next()) {
    const int64_t user = users.AsInteger("id");
    if (const auto last = lastSlots.find(user); last != lastSlots.end() && ASlot <= last->second)
      continue;
    db::ResultSet depots = connection.Query(
        "SELECT * FROM tbQZNYetkiliKullaniciDepo WHERE yetkili_kullanici_id = :id",
        {{"id", user}});
    std::string summary;
    for (; !depots.Eof(); depots.Next()) {
      const TDepoSatisInfo store = FindStoreSales(sales, stores, depots.AsString("depo_kodu"));
      if (Trim(store.DepoKodu).empty()) continue;
      if (!summary.empty()) summary += ", ";
      summary += StorePart(store, ANetSatis, AContext.Regional());
    }
    if (summary.empty()) continue;
    db::TUnitOfWork unit("Perakende özeti (yetkili " + std::to_string(user) + ")");
    // The number goes as stored: the summary is for the business's own people.
    AContext.QueueMessage(unit, RetailSummariesTrigger().Consent, TMesajGrubu::mgPerakende,
                          users.AsString("cep_telefonu"), summary, true, now, now.AddDays(1));
    unit.Write("INSERT INTO tbQZNPerakendeGonderilen (yetkili_kullanici_id, dilim) VALUES "
               "(:id, :dilim)",
               {{"id", user}, {"dilim", ASlot}});
    writer->Add(std::move(unit));
  }
  writer->Flush();
}

// Due when switched on and the minute is one of its slots.
bool RetailSummariesDue(TTriggerContext& AContext, const db::ResultSet&) {
  const TTriggerSettings settings(AContext.Connection(), RetailSummariesTrigger());
  return settings.On("aktif") && DueSlot(settings, AContext.LocalNow());
}

void CheckRetailSummaries(TTriggerContext& AContext) {
  try {
    const TTriggerSettings settings(AContext.Connection(), RetailSummariesTrigger());
    if (!settings.On("aktif")) return;
    const bool netSatis = settings.On("net_satis_gonder");
    const DateTime now = AContext.LocalNow();
    const std::optional<DateTime> slot = DueSlot(settings, now);
    if (!slot) return;
    if (const std::optional<DateTime> queuedBefore =
            ReadProgramMark(AContext.Connection(), kPerakendeDilimIsareti);
        queuedBefore && *slot <= *queuedBefore)
      return;
    QueueRetailSummaries(AContext, netSatis, now, *slot);
  } catch (const std::exception& e) {
    AContext.RecordError(e);
  }
}

}  // namespace

}  // namespace nvq
