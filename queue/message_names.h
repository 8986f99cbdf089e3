// The names operators see for message groups and states, in Turkish, as listings and
// statistics show them.
#pragma once

#include <string>

#include "queue/sms_const.h"

namespace nvq {

// "Alışveriş", "Doğum günü" ...; "Grup N" for an ordinal the system does not know.
std::string MesajGrubuAdi(int AOrdinal);
// "Beklemede", "Gönderildi", "Hata", "Rapor alındı"; "Durum N" for an unknown ordinal.
std::string MesajDurumuAdi(int AOrdinal);

}  // namespace nvq
