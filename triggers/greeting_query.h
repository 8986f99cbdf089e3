// The recipient queries of the special-day greetings: the three kinds, each with its settings
// columns, message group and the customers (or children) whose day falls on a given day.
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"
#include "queue/sms_const.h"

namespace nvq {

struct TOzelGunTuru {
  std::string Ayar;    // prefix of the kind's settings columns: <Ayar>_gonder, _saat, _mesaj
  std::string Adi;     // Turkish, for the operator: "doğum günü"
  TMesajGrubu Grup;
  std::string Kaynak;  // rows and the five result columns, up to WHERE
  std::string Tarih;   // the date compared
};

// Birthday, wedding anniversary, child's birthday: the order they are sent in.
const std::vector<TOzelGunTuru>& OzelGunTurleri();

// Rows musteri_adi, musteri_soyadi, GSM, cocuk_adi, cocuk_soyadi of the kind whose date has the
// day and month of the parameters (GreetingQueryParams); never a date of the year 1900 (the
// ERP's "no date") or NULL. No order.
std::string GreetingQuerySql(const db::Dialect& ADialect, const TOzelGunTuru& ATur);
// Today's day and month; on 28 February of a year without a 29th, the 29th as well.
db::Params GreetingQueryParams(const DateTime& AToday);

}  // namespace nvq
