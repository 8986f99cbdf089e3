// Letter case by Turkish rules (I and ı, İ and i are pairs; the other letters pair as in other
// Latin alphabets), and the words operators type for on/off and yes/no, read in any case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvq {

// AText (UTF-8) in lower case by Turkish rules: "AÇIK" -> "açık", "İZİN" -> "izin", "ŞÜKRÜ" ->
// "şükrü". Letters outside the Turkish and ASCII alphabets and bytes that are not UTF-8 stay.
std::string ToLowerTurkish(std::string_view AText);

// An on/off word: on for "on", "1", "açık", "evet"; off for "off", "0", "kapalı", "hayır"; in any
// letter case by Turkish rules and also written without Turkish letters ("acik", "kapali",
// "ACIK"); blanks around it ignored. nullopt for any other text.
std::optional<bool> ParseOnOff(std::string_view AText);
// A yes/no answer: yes for "evet", "e"; no for "hayır", "h"; as ParseOnOff reads case and
// letters. nullopt for any other text.
std::optional<bool> ParseYesNo(std::string_view AText);

}  // namespace nvq
