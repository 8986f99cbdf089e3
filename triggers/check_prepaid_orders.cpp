// Prepaid order messages: every prepaid order approved today or yesterday and not yet
// delivered gets one message to the customer naming the invoice date and the net amount, and
// is recorded in tbQZNOnOdemeliSiparisGonderilen so that it is handled once. Yesterday counts
// too, so an order approved after the day's last run is found by the next day's first.
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/formats.h"
#include "platform/text.h"
#include "triggers/trigger_descriptor.h"
#include "triggers/trigger_settings.h"

namespace nvq {
namespace {

void CheckPrepaidOrders(TTriggerContext& AContext);
bool PrepaidOrdersDue(TTriggerContext& AContext, const db::ResultSet& ALastCheck);

}  // namespace

const TTriggerDescriptor& PrepaidOrdersTrigger() {
  static const TTriggerDescriptor descriptor = {
      .Name = "prepaid-orders",
      .Title = "Ön ödemeli sipariş mesajları",
      .Table = "tbQZNOnOdemeliSiparis",
      .Settings = {OnOffSetting("aktif", "tetikleyici açık", true),
                   TemplateSetting("mesaj", "mesaj şablonu", "aktif",
                                   {"MusteriAdi", "MusteriSoyadi", "Tarih", "Tutar"})},
      .Consent = TConsentKind::ckInformational,
      .Schedule = TEveryRun{CheckPrepaidOrders, PrepaidOrdersDue},
  };
  return descriptor;
}

namespace {

// Approved within the given days whatever the time of approval: the days are a range of bound
// values, never a date written as regional text. NOT EXISTS rather than NOT IN, so that the
// handled records can never silence the query as a whole.
constexpr const char* kOrderQuery =
    "SELECT m.sAdi, m.sSoyadi, m.sGSM, a.dteFaturaTarihi, a.lNetTutar, s.nSiparisID "
    "FROM tbAlisverisSiparis s "
    "INNER JOIN tbAlisVeris a ON a.nAlisverisID = s.nAlisverisID "
    "INNER JOIN tbMusteri m ON m.nMusteriID = a.nMusteriID "
    "WHERE s.bTeslimEdildi = 0 AND s.dteOnayTarihi >= :gun AND s.dteOnayTarihi < :ertesi "
    "AND s.sAciklama = '1' AND NOT EXISTS (SELECT 1 FROM tbQZNOnOdemeliSiparisGonderilen g "
    "WHERE g.SiparisId = s.nSiparisID)";

bool UsesPlaceholder(const std::string& ATemplate, const std::string& APlaceholder) {
  return ToLowerAscii(ATemplate).find(ToLowerAscii(APlaceholder)) != std::string::npos;
}

// Orders of yesterday and today, by the local day.
db::Params OrderDays(const DateTime& ANow) {
  const DateTime today = ANow.DateOnly();
  return {{"gun", today.AddDays(-1)}, {"ertesi", today.AddDays(1)}};
}

// Due when switched on and an order of the two days waits for its message, or the template is
// one the run would refuse (it says so on every run).
bool PrepaidOrdersDue(TTriggerContext& AContext, const db::ResultSet&) {
  const TTriggerSettings settings(AContext.Connection(), PrepaidOrdersTrigger());
  if (!settings.On("aktif")) return false;
  return !TTriggerContext::TemplateRefusal(PrepaidOrdersTrigger(), "mesaj",
                                           settings.Template("mesaj"))
              .empty() ||
         db::AnyRow(AContext.Connection(), kOrderQuery, OrderDays(AContext.LocalNow()));
}

void CheckPrepaidOrders(TTriggerContext& AContext) {
  const DateTime now = AContext.LocalNow();
  try {
    const TTriggerSettings settings(AContext.Connection(), PrepaidOrdersTrigger());
    if (!settings.On("aktif")) return;
    const std::string mesaj = settings.Template("mesaj");
    // A template the trigger cannot fill leaves the orders unrecorded for a later run.
    if (!AContext.UsableTemplate(PrepaidOrdersTrigger(), "mesaj", mesaj)) return;
    const bool tarihli = UsesPlaceholder(mesaj, "{{Tarih}}");
    const bool tutarli = UsesPlaceholder(mesaj, "{{Tutar}}");

    const DateTime today = now.DateOnly();
    db::ResultSet orders = AContext.Connection().Query(kOrderQuery, OrderDays(now));
    // A unit that fails leaves the order unrecorded: a later run of the day offers it again.
    const std::unique_ptr<db::TUnitWriter> writer = AContext.NewUnitWriter();
    std::set<int64_t> handled;
    for (; !orders.Eof(); orders.Next()) {
      const int64_t siparisId = orders.AsInteger("nSiparisID");
      if (!handled.insert(siparisId).second) continue;
      const std::string label = "Ön ödemeli sipariş " + std::to_string(siparisId);
      // The message and the handled record commit together: an order is messaged at most once,
      // and one whose message could not be queued is not recorded as handled.
      db::TUnitOfWork unit(label, siparisId);
      std::string gsm = orders.AsString("sGSM");
      if (NormalizeGsm(gsm)) {
        // A date or an amount the ERP has not filled in would read as 30.12.1899 or 0,00TL to
        // the customer: such an order waits, unrecorded, for the ERP to complete it.
        if ((tarihli && orders.IsNull("dteFaturaTarihi")) ||
            (tutarli && orders.IsNull("lNetTutar"))) {
          AContext.RecordError(std::runtime_error(
              label + ": fatura tarihi ya da net tutar boş; mesaj gönderilmedi"));
          continue;
        }
        const std::string text = FillTemplate(
            mesaj, Trim(orders.AsString("sAdi")), Trim(orders.AsString("sSoyadi")), "", "",
            FormatDate(orders.AsDateTime("dteFaturaTarihi"), AContext.Regional()),
            FormatAmountTL(orders.AsMoney("lNetTutar"), AContext.Regional()));
        // An order whose text came out blank stays unrecorded, named in the run log.
        if (AContext.QueueMessage(unit, PrepaidOrdersTrigger().Consent,
                                  TMesajGrubu::mgOnOdemeliSiparis, gsm, text, true, today,
                                  today.AddDays(1)) == TQueued::quBlankText)
          continue;
      }
      // Recorded also when the number is unusable: that order is never messaged.
      unit.Write("INSERT INTO tbQZNOnOdemeliSiparisGonderilen (SiparisId) VALUES (:id)",
                 {{"id", siparisId}});
      writer->Add(std::move(unit));
    }
    writer->Flush();
  } catch (const std::exception& e) {
    AContext.RecordError(e);
  }
}

}  // namespace

}  // namespace nvq
