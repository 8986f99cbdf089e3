// The Turkish explanation stored with a message once the gateway reports its delivery
// status code (ST). The texts are the system's own, byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace nvq {

// The text for the code, matched without regard to ASCII case; for a code outside the
// table "NVQ kodu bilinmiyor: " followed by the code exactly as received.
std::string RaporDurumuAciklamasi(std::string_view AStatus);

}  // namespace nvq
