// The vocabulary every producer and consumer of queued messages shares: message groups
// and states (stored as their ordinals), template filling and the mobile-number rule.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace nvq {

// What produced a message; tbQZNListe.mesaj_grubu holds the ordinal.
enum class TMesajGrubu : int {
  mgNone = 0,
  mgHarici = 1,
  mgMusteri = 2,
  mgPerakende = 3,
  mgDogumGunu = 4,
  mgEvlilikYildonumu = 5,
  mgCocuklarinDogumGunu = 6,
  mgTaksit = 7,
  mgAlisVeris = 8,
  mgGecikmisOdeme = 9,
  mgOnOdemeliSiparis = 10,
};

// Where a queued message stands; tbQZNListe.durum holds the ordinal.
enum class TMesajDurumu : int {
  mdBeklemede = 0,
  mdGonderildi = 1,
  mdHata = 2,
  mdRaporAlindi = 3,
};

constexpr int Ordinal(TMesajGrubu g) { return static_cast<int>(g); }
constexpr int Ordinal(TMesajDurumu d) { return static_cast<int>(d); }

// Explanations (aciklama) the sender stores with a row it puts in state 2 (mdHata) itself.
// A row in state 2 with exactly kBelirsizGonderim is "in doubt": it was handed to the gateway
// (or was about to be) and no answer for it was saved, so the gateway may have sent it; the
// program never sends it again by itself. Operator tools select in-doubt rows by state 2 and
// this text; putting such a row back into state 0 is how an operator sends it again.
inline constexpr const char* kBelirsizGonderim =
    "Ağ geçidi bu mesajı göndermiş olabilir: gönderim yanıtı alınamadı ya da kaydedilemedi. "
    "Tekrar gönderilmedi.";
// A text or number that is not valid UTF-8 cannot be put into a request.
inline constexpr const char* kGecersizKarakter =
    "Mesaj metni ya da numarası geçerli UTF-8 değil; gönderilmedi.";
// A row with hemen_gonder 0 whose gonderme_bitis passed before it could be sent.
inline constexpr const char* kPencereKapandi =
    "Gönderim penceresi mesaj gönderilemeden kapandı; gönderilmedi.";

// The placeholders FillTemplate fills, in its order.
inline constexpr std::array<std::string_view, 6> kTemplatePlaceholders = {
    "{{MusteriAdi}}", "{{MusteriSoyadi}}", "{{MusteriCocuguAdi}}", "{{MusteriCocuguSoyadi}}",
    "{{Tarih}}",      "{{Tutar}}"};

// Fills the placeholders {{MusteriAdi}}, {{MusteriSoyadi}}, {{MusteriCocuguAdi}},
// {{MusteriCocuguSoyadi}}, {{Tarih}}, {{Tutar}} in this order (ASCII case ignored; a value
// holding a later placeholder is filled by the later step). The text stays plain, as the
// phone is to show it: escaping is the gateway document writer's alone, done once there.
std::string FillTemplate(std::string_view templateText, std::string_view musteriAdi,
                         std::string_view musteriSoyadi, std::string_view cocukAdi,
                         std::string_view cocukSoyadi, std::string_view tarih,
                         std::string_view tutar);
// The characters 0-9 and '+' of the text, in their order; everything else dropped.
std::string KeepPhoneChars(std::string_view text);
// Rewrites the number to KeepPhoneChars of it and tells whether it is usable:
// "+..." any length; 10 digits starting 5; 11 starting 05; 12 (a "+" put in front unless
// it starts 90); 13 or more with a "+" put in front. Anything shorter is refused.
bool NormalizeGsm(std::string& gsm);

}  // namespace nvq
