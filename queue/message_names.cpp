// One name per ordinal of TMesajGrubu and TMesajDurumu.
#include "queue/message_names.h"

namespace nvq {

// Turns the stored ordinals of message groups and states into Turkish labels, with one switch for
// each enum. An ordinal that matches no enumerator leaves the switch and gets a label built from
// its number.
std::string MesajGrubuAdi(int AOrdinal) {
  // The enum has int as its fixed underlying type, so casting any int is well defined; 42 matches
  // no case and gives "Grup 42".
  switch (static_cast<TMesajGrubu>(AOrdinal)) {
    case TMesajGrubu::mgNone: return "Belirsiz";
    case TMesajGrubu::mgHarici: return "Harici";
    case TMesajGrubu::mgMusteri: return "Kayıtlı sorgu";
    case TMesajGrubu::mgPerakende: return "Mağaza özeti";
    case TMesajGrubu::mgDogumGunu: return "Doğum günü";
    case TMesajGrubu::mgEvlilikYildonumu: return "Evlilik yıldönümü";
    case TMesajGrubu::mgCocuklarinDogumGunu: return "Çocuk doğum günü";
    case TMesajGrubu::mgTaksit: return "Taksit";
    case TMesajGrubu::mgAlisVeris: return "Alışveriş";
    case TMesajGrubu::mgGecikmisOdeme: return "Gecikmiş ödeme";
    case TMesajGrubu::mgOnOdemeliSiparis: return "Ön ödemeli sipariş";
  }
  return "Grup " + std::to_string(AOrdinal);
}

std::string MesajDurumuAdi(int AOrdinal) {
  switch (static_cast<TMesajDurumu>(AOrdinal)) {
    case TMesajDurumu::mdBeklemede: return "Beklemede";
    case TMesajDurumu::mdGonderildi: return "Gönderildi";
    case TMesajDurumu::mdHata: return "Hata";
    case TMesajDurumu::mdRaporAlindi: return "Rapor alındı";
  }
  // Reached for values outside 0 to 3; 7 gives "Durum 7".
  return "Durum " + std::to_string(AOrdinal);
}

}  // namespace nvq
