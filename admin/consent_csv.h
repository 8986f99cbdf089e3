// The consent file operators import (`postilla-admin consent import DB FILE.csv`): UTF-8 text,
// one header line naming the columns, then one consent or refusal a line. The whole file is
// checked before anything is written, and every line that cannot be taken is named.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace nvq::admin {

struct TConsentRecord {
  std::string Gsm;    // in the register's form (ConsentNumber)
  std::string Kanal;  // SMS, ARAMA or EPOSTA
  bool Onay = true;   // consent; false for a refusal
  std::string Kaynak;
  DateTime Tarih;
  int Line = 0;       // where it stands in the file
};

// The records of AText. Columns, by their header name (letter case ignored, any order),
// separated by ';' or ',' (whichever the header uses; RFC 4180 quotes allowed):
//   numara  required: a mobile number as the triggers accept it
//   durum   required: ONAY (consent) or RET (refusal)
//   kanal   SMS (also MESAJ), ARAMA or EPOSTA; empty: SMS
//   tarih   as DateTime::ParseWritten reads it (16.12.2026 10:00, 2026-12-16 10:00); empty: ANow
//   kaynak  free text; empty: ADefaultSource
// Blank lines are skipped; a UTF-8 byte-order mark is allowed. Throws TAdminError listing
// (up to 20) lines that cannot be read, "satır N: ...", when any cannot.
std::vector<TConsentRecord> ReadConsentCsv(const std::string& AText,
                                           const std::string& ADefaultSource,
                                           const DateTime& ANow);

}  // namespace nvq::admin
