// Reads the regional separators from the C library's locale data.
#include "platform/regional_settings.h"

#include <clocale>
#include <cctype>
#include <langinfo.h>

#include "platform/code_page.h"

namespace nvq {
namespace {

// First character of a pattern that is neither a conversion nor a letter: the separator.
char SeparatorOf(const std::string& pattern, char fallback) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%') {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    if (c < 128 && !std::isalnum(c) && c != ' ') return static_cast<char>(c);
  }
  return fallback;
}

// The language part of a locale name: "tr" of "tr_TR.UTF-8", "tr_TR@euro" or "tr".
std::string LanguageOf(const char* localeName) {
  const std::string name = localeName ? localeName : "";
  return name.substr(0, name.find_first_of("_.@"));
}

// Separators go into UTF-8 message texts: one an 8-bit locale gives (a no-break space of
// ISO-8859-1, say) is converted; "" when it cannot be.
std::string LocaleTextToUtf8(const char* text) {
  const std::string raw = text ? text : "";
  for (const char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80)
      return ConvertCharset(raw, nl_langinfo(CODESET), "UTF-8").value_or("");
  return raw;
}

}  // namespace

TRegionalSettings TRegionalSettings::Turkish() {
  TRegionalSettings s;
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.DecimalSeparator = ",";
  s.ThousandSeparator = ".";
  s.ShortDatePattern = "%d.%m.%Y";
  s.LongTimePattern = "%H:%M:%S";
  return s;
}

TRegionalSettings TRegionalSettings::FromProcessLocale() {
  TRegionalSettings s;
  const std::string dateFormat = nl_langinfo(D_FMT);
  const std::string timeFormat = nl_langinfo(T_FMT);
  if (!dateFormat.empty()) s.ShortDatePattern = dateFormat;
  if (!timeFormat.empty()) s.LongTimePattern = timeFormat;
  s.DateSeparator = SeparatorOf(s.ShortDatePattern, '/');
  // glibc's tr_TR dates read 16-12-2026; Turkish users and the Windows desktops the ERP runs
  // on write 16.12.2026.
  if (LanguageOf(std::setlocale(LC_TIME, nullptr)) == "tr") {
    s.ShortDatePattern = "%d.%m.%Y";
    s.DateSeparator = '.';
  }
  s.TimeSeparator = SeparatorOf(s.LongTimePattern, ':');
  const lconv* numeric = std::localeconv();
  const std::string decimal = LocaleTextToUtf8(numeric->decimal_point);
  const std::string thousands = LocaleTextToUtf8(numeric->thousands_sep);
  if (!decimal.empty()) s.DecimalSeparator = decimal;
  if (!thousands.empty() && thousands != s.DecimalSeparator)
    s.ThousandSeparator = thousands;
  else
    s.ThousandSeparator = s.DecimalSeparator == "," ? "." : ",";
  return s;
}

void TRegionalSettings::SetDateSeparator(char ASeparator) {
  std::string pattern;
  for (size_t i = 0; i < ShortDatePattern.size(); ++i) {
    if (ShortDatePattern[i] == '%' && i + 1 < ShortDatePattern.size()) {
      pattern += ShortDatePattern.substr(i++, 2);
      continue;
    }
    pattern += ShortDatePattern[i] == DateSeparator ? ASeparator : ShortDatePattern[i];
  }
  ShortDatePattern = pattern;
  DateSeparator = ASeparator;
}

}  // namespace nvq
