// The trigger descriptors against what the triggers do: every listed setting is a column of
// its table that the run reads with the listed kind, and the placeholders a descriptor names
// are the ones its trigger fills.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <variant>

#include "dispatcher/sms_check.h"
#include "tests/support/business_fixture.h"
#include "triggers/trigger_list.h"
#include "triggers/trigger_settings.h"

namespace nvq::test {
namespace {

// The fixture adds nothing to its base. Each test registers "firma1" itself before it opens or
// fills that database.
class TriggerDescriptors : public BusinessFixture {};

// A linear search through the list. An unknown name throws, so a renamed trigger fails the test
// with its name instead of handing back a null pointer.
const TTriggerDescriptor& Named(const std::string& AName) {
  for (const TTriggerDescriptor* trigger : TriggerList())
    if (trigger->Name == AName) return *trigger;
  throw std::invalid_argument(AName);
}

// Starts with one empty field and opens another at every '|', so empty fields are kept: "a||b"
// gives "a", "", "b", and "" gives one empty field. The placeholder test needs this to see a value
// that came out empty.
std::vector<std::string> Fields(const std::string& AText) {
  std::vector<std::string> fields(1);
  for (const char c : AText) {
    if (c == '|') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// A null default passes for every kind, since a setting may have none. Otherwise the variant must
// hold exactly the type of the kind; on/off and integer settings share int64_t.
bool DefaultFitsKind(const TSetting& ASetting) {
  if (db::IsNull(ASetting.Default)) return true;
  switch (ASetting.Kind) {
    case TSettingKind::skOnOff:
    case TSettingKind::skInteger:
      return std::holds_alternative<int64_t>(ASetting.Default);
    case TSettingKind::skAmount:
      return std::holds_alternative<Money>(ASetting.Default);
    case TSettingKind::skTime:
      return std::holds_alternative<DateTime>(ASetting.Default);
    case TSettingKind::skTemplate:
      return std::holds_alternative<std::string>(ASetting.Default);
  }
  // Reached only by a kind that no case above handles, which then fails the column test.
  return false;
}

TEST_F(TriggerDescriptors, EverySettingIsAColumnOfItsTableWithADefaultOfItsKind) {
  FInstall.AddBusinessDb("firma1");
  const auto connection = Open("firma1");
  std::set<std::string> names;
  for (const TTriggerDescriptor* trigger : TriggerList()) {
    // insert().second is false when the name is already in the set, which is how a trigger listed
    // twice shows up.
    EXPECT_TRUE(names.insert(trigger->Name).second) << trigger->Name << " listed twice";
    // The columns come from the table itself, so a misspelt column in a descriptor can't confirm
    // itself.
    const db::ResultSet table = connection->Query("SELECT * FROM " + trigger->Table);
    for (const TSetting& setting : trigger->Settings) {
      EXPECT_TRUE(table.HasColumn(setting.Column)) << trigger->Name << " " << setting.Column;
      EXPECT_TRUE(DefaultFitsKind(setting)) << trigger->Name << " " << setting.Column;
    }
  }
}

TEST_F(TriggerDescriptors, SettingsAreReadOnlyAsListed) {
  FInstall.AddBusinessDb("firma1");
  const auto connection = Open("firma1");
  const TTriggerDescriptor& purchases = Named("purchases");
  // No row: off, and every column reads its default.
  const TTriggerSettings none(*connection, purchases);
  EXPECT_FALSE(none.On("aktif"));
  EXPECT_EQ(none.Integer("adet_max"), 999'999'999);

  // One row covers three cases: adet_min has a stored value, tutar_min is NULL with a default, and
  // Dakika is left out. The settings object is built anew after the insert, so the checks don't
  // depend on when the first one read the table.
  Sql("firma1", "INSERT INTO tbQZNAlisVeris (aktif, adet_min, tutar_min) VALUES (1, 3, NULL);");
  const TTriggerSettings row(*connection, purchases);
  EXPECT_TRUE(row.On("aktif"));
  EXPECT_EQ(row.Integer("adet_min"), 3);
  EXPECT_EQ(row.Amount("tutar_min"), Money::FromWhole(-999'999'999));
  EXPECT_EQ(row.Integer("Dakika"), 0) << "NULL without a default reads the kind's zero";
  EXPECT_THROW(row.Integer("renk"), std::logic_error) << "a column the descriptor does not list";
  EXPECT_THROW(row.On("mesaj"), std::logic_error) << "a column read as another kind";
}

// Each template holds exactly the placeholders its setting lists, joined by "|": every one of
// them must come out filled in the queued texts.
TEST_F(TriggerDescriptors, EveryListedPlaceholderIsFilled) {
  FInstall.AddBusinessDb("firma1");
  // The rows give each templated message a cause around 15 December 2026. All three anniversaries
  // fall on that day. Purchase 91 was recorded at 09:30, after the 09:00 mark, and carries the
  // open order; purchase 90 is from November and owns the instalments. These lie one and five days
  // before the 15th, the numbers in kalan_gun and geciken_gun. Changing a date here can leave a
  // group without a message.
  Sql("firma1",
      "INSERT INTO tbQZNSonKontrol (alisveris_sonrasi) VALUES ('2026-12-15 09:00:00.000');"
      "INSERT INTO tbMusteri (nMusteriID, lKodu, sAdi, sSoyadi, sGSM, dteDogumTarihi, "
      "dteEvlilikTarihi) VALUES (1, 7, 'Şükrü', 'Güneş', '05321234567', "
      "'1980-12-15 00:00:00.000', '2005-12-15 00:00:00.000');"
      "INSERT INTO tbMusteriCocugu (nMusteriID, sAdi, sSoyadi, dteDogumTarihi) VALUES "
      "(1, 'Ada', 'Güneş', '2010-12-15 00:00:00.000');"
      "INSERT INTO tbKasiyer (sKasiyerRumuzu) VALUES ('K');"
      "INSERT INTO tbAlisVeris (nAlisverisID, nMusteriID, sKasiyerRumuzu, dteFaturaTarihi, "
      "dteKayitTarihi, lNetTutar, lToplamMiktar) VALUES "
      "(90, 1, 'K', '2026-11-01 00:00:00.000', '2026-11-01 00:00:00.000', 500, 1), "
      "(91, 1, 'K', '2026-12-15 00:00:00.000', '2026-12-15 09:30:00.000', 300, 2);"
      "INSERT INTO tbTaksit (nAlisverisID, dteTarihi, lTutari) VALUES "
      "(90, '2026-12-14 00:00:00.000', 100), (90, '2026-12-10 00:00:00.000', 100);"
      "INSERT INTO tbAlisverisSiparis (nSiparisID, nAlisverisID, bTeslimEdildi, dteOnayTarihi, "
      "sAciklama) VALUES (7, 91, 0, '2026-12-15 08:00:00.000', '1');"
      "INSERT INTO tbQZNAlisVeris (aktif, gonderme_tipi) VALUES (1, 0);"
      "INSERT INTO tbQZNOnOdemeliSiparis (aktif) VALUES (1);"
      "INSERT INTO tbQZNOzelGun (dogum_gunu_gonder, evlilik_yildonumu_gonder, "
      "cocuk_dogum_gunu_gonder) VALUES (1, 1, 1);"
      "INSERT INTO tbQZNTaksit (aktif, kalan_gun) VALUES (1, 1);"
      "INSERT INTO tbQZNGecikmisOdeme (aktif, geciken_gun) VALUES (1, 5);");
  // The template of each kind of message, by group, as its setting lists it.
  std::map<int, std::vector<std::string>> listed;
  // Ties "table.column" of a template to the mesaj_grubu its messages are queued under. A new
  // template setting needs an entry here, as at() below throws without one, and both counts of 7
  // must grow with it.
  const std::map<std::string, int> groupOfTemplate = {
      {"tbQZNAlisVeris.mesaj", 8},       {"tbQZNOnOdemeliSiparis.mesaj", 10},
      {"tbQZNOzelGun.dogum_gunu_mesaj", 4}, {"tbQZNOzelGun.evlilik_yildonumu_mesaj", 5},
      {"tbQZNOzelGun.cocuk_dogum_gunu_mesaj", 6}, {"tbQZNTaksit.mesaj", 7},
      {"tbQZNGecikmisOdeme.mesaj", 9}};
  for (const TTriggerDescriptor* trigger : TriggerList())
    for (const TSetting& setting : trigger->Settings) {
      if (setting.Kind != TSettingKind::skTemplate) continue;
      // Placeholders A and B give "{{A}}|{{B}}", so after filling, field i of the message belongs
      // to placeholder i.
      std::string text;
      for (const std::string& name : setting.Placeholders)
        text += (text.empty() ? "{{" : "|{{") + name + "}}";
      // The UPDATE has no WHERE and changes nothing in an empty table, so the settings rows must
      // have been inserted before.
      Sql("firma1", "UPDATE " + trigger->Table + " SET " + setting.Column + " = '" + text + "';");
      listed[groupOfTemplate.at(trigger->Table + "." + setting.Column)] = setting.Placeholders;
    }
  ASSERT_EQ(listed.size(), 7u) << "every template of the triggers";
  TSMSCheck check(Environment());
  ASSERT_EQ(check.Execute(), "");
  EXPECT_TRUE(check.Notes().empty());

  std::set<int> queued;
  for (db::ResultSet rows = Query("firma1", "SELECT mesaj_grubu, mesaj FROM tbQZNListe");
       !rows.Eof(); rows.Next()) {
    const int group = static_cast<int>(rows.AsInteger("mesaj_grubu"));
    queued.insert(group);
    const std::vector<std::string> values = Fields(rows.AsString("mesaj"));
    // Must hold before the loop, which uses one index for both lists. A filled value containing
    // '|' would also break the count, so the test data has none.
    ASSERT_EQ(values.size(), listed.at(group).size()) << rows.AsString("mesaj");
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_FALSE(values[i].empty() || values[i].find("{{") != std::string::npos)
          << "group " << group << ": " << listed.at(group)[i] << " not filled";
  }
  // The loop above checks only rows that exist; this catches a kind that was never queued. Several
  // rows of one group count once.
  EXPECT_EQ(queued.size(), 7u) << "every templated kind queued";
}

}  // namespace
}  // namespace nvq::test
