// Special-day greetings: birthday, wedding-anniversary and child-birthday greetings
// (tbQZNOzelGun). Each kind that is switched on greets the customers whose day and month fall
// on today, in a window that opens at the kind's time of day and lasts 24 hours.
#include <string>
#include <vector>

#include "triggers/greeting_query.h"
#include "triggers/time_of_day.h"
#include "triggers/trigger_descriptor.h"
#include "triggers/trigger_settings.h"

namespace nvq {
namespace {

bool CheckSpecialDays(TTriggerContext& AContext, const TTriggerDay& ADay);

// Three columns per kind, in the order the kinds are sent. Only a child's birthday has the
// child's names to fill.
std::vector<TSetting> KindSettings() {
  std::vector<TSetting> settings;
  for (const TOzelGunTuru& tur : OzelGunTurleri()) {
    std::vector<std::string> placeholders = {"MusteriAdi", "MusteriSoyadi"};
    if (tur.Grup == TMesajGrubu::mgCocuklarinDogumGunu)
      placeholders.insert(placeholders.end(), {"MusteriCocuguAdi", "MusteriCocuguSoyadi"});
    settings.push_back(OnOffSetting(tur.Ayar + "_gonder", tur.Adi + " açık", true));
    settings.push_back(TimeSetting(tur.Ayar + "_saat", tur.Adi + " saati"));
    settings.push_back(TemplateSetting(tur.Ayar + "_mesaj", tur.Adi + " şablonu",
                                       tur.Ayar + "_gonder", std::move(placeholders)));
  }
  return settings;
}

}  // namespace

const TTriggerDescriptor& SpecialDaysTrigger() {
  static const TTriggerDescriptor descriptor = {
      .Name = "special-days",
      .Title = "Özel gün kutlamaları",
      .Table = "tbQZNOzelGun",
      .Settings = KindSettings(),
      .Consent = TConsentKind::ckCommercial,
      .Schedule = TOnceADay{"ozel_gunler", "Özel günler", CheckSpecialDays},
  };
  return descriptor;
}

namespace {

// A template of a switched-on kind that cannot be filled holds the whole day back: the kinds'
// messages commit with one mark.
bool CheckSpecialDays(TTriggerContext& AContext, const TTriggerDay& ADay) {
  const TTriggerSettings settings(AContext.Connection(), SpecialDaysTrigger());
  if (settings.Empty()) return true;
  bool usable = true;
  for (const TOzelGunTuru& tur : OzelGunTurleri())
    if (settings.On(tur.Ayar + "_gonder"))
      usable &= AContext.UsableTemplate(SpecialDaysTrigger(), tur.Ayar + "_mesaj",
                                        settings.Template(tur.Ayar + "_mesaj"));
  if (!usable) return false;
  for (const TOzelGunTuru& tur : OzelGunTurleri()) {
    if (!settings.On(tur.Ayar + "_gonder")) continue;
    const DateTime windowStart = CombineDateTime(ADay.Today, settings.Time(tur.Ayar + "_saat"));
    const std::string sablon = settings.Template(tur.Ayar + "_mesaj");
    db::ResultSet rows =
        AContext.Connection().Query(GreetingQuerySql(AContext.Connection().SqlDialect(), tur),
                                    GreetingQueryParams(ADay.Today));
    for (; !rows.Eof(); rows.Next()) {
      std::string gsm = rows.AsString("GSM");
      if (!NormalizeGsm(gsm)) continue;
      const std::string text =
          FillTemplate(sablon, Trim(rows.AsString("musteri_adi")),
                       Trim(rows.AsString("musteri_soyadi")), Trim(rows.AsString("cocuk_adi")),
                       Trim(rows.AsString("cocuk_soyadi")), "", "");
      AContext.QueueMessage(ADay.Unit, SpecialDaysTrigger().Consent, tur.Grup, gsm, text, false,
                            windowStart, windowStart.AddDays(1));
    }
  }
  return true;
}

}  // namespace

}  // namespace nvq
