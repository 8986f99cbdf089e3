// Splitting the file into lines and fields, then checking each field.
#include "admin/consent_csv.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/utf16.h"
#include "queue/consent.h"
#include "admin/admin_error.h"

namespace nvq::admin {
namespace {

// Turns the text of a consent file into records in memory; it writes to no database itself. The
// text is cut into lines, the header line fixes the separator and the place of each column, and
// each later line that is not blank is then checked field by field. A bad line adds a message to a
// shared list and the loop goes on, so one run can report many mistakes. A missing header or
// required column stops the work at once. Records are returned only when the list of messages
// stayed empty.
constexpr size_t kShownErrors = 20;
// Counted in bytes, so a source with letters such as ş, two bytes each in UTF-8, reaches the limit
// before 200 characters.
constexpr size_t kMaxSource = 200;

// The fields of ALine split at ASeparator; quotes group, "" is a quote. False when a quote is
// left open.
bool SplitFields(const std::string& ALine, char ASeparator, std::vector<std::string>& AFields) {
  // Clears what the previous line left and starts with one empty field, so n separators give n + 1
  // fields: "a;;b" gives "a", "" and "b".
  AFields.assign(1, "");
  bool quoted = false;
  for (size_t i = 0; i < ALine.size(); ++i) {
    const char c = ALine[i];
    if (quoted) {
      // Inside quotes a separator is plain text. For a doubled quote the index moves past the
      // second one, which would otherwise close the field.
      if (c != '"') AFields.back() += c;
      else if (i + 1 < ALine.size() && ALine[i + 1] == '"') AFields.back() += ALine[++i];
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ASeparator) {
      AFields.emplace_back();
    } else {
      AFields.back() += c;
    }
  }
  return !quoted;
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  // A byte-order mark left in place would become part of the first column name, and that column
  // would not be found.
  size_t start = AText.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // Blank lines are kept, because index + 1 is used as the line number in messages. With <= a text
  // that ends in a line break gives one more, empty line, which the caller skips.
  while (start <= AText.size()) {
    size_t end = AText.find('\n', start);
    if (end == std::string::npos) end = AText.size();
    std::string line = AText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<TConsentRecord> ReadConsentCsv(const std::string& AText,
                                           const std::string& ADefaultSource,
                                           const DateTime& ANow) {
  const std::vector<std::string> lines = Lines(AText);
  std::vector<std::string> errors;
  const auto fail = [&](size_t ALine, const std::string& AWhy) {
    errors.push_back("satır " + std::to_string(ALine) + ": " + AWhy);
  };

  size_t header = 0;
  while (header < lines.size() && Trim(lines[header]).empty()) ++header;
  if (header == lines.size()) throw TAdminError("Dosya boş: başlık satırı (numara;durum;...) yok");
  // One semicolon anywhere in the header decides for ';', even if there are commas too.
  const char separator = lines[header].find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> names;
  SplitFields(lines[header], separator, names);
  // When two columns have the same name, the first one is used.
  const auto column = [&](const char* AName) -> std::optional<size_t> {
    for (size_t i = 0; i < names.size(); ++i)
      if (EqualsNoCase(Trim(names[i]), AName)) return i;
    return std::nullopt;
  };
  const std::optional<size_t> numara = column("numara"), durum = column("durum"),
                              kanal = column("kanal"), tarih = column("tarih"),
                              kaynak = column("kaynak");
  if (!numara || !durum)
    throw TAdminError("satır " + std::to_string(header + 1) +
                      ": başlıkta 'numara' ve 'durum' sütunları olmalı (ör. numara;durum;kanal;tarih;kaynak)");

  std::vector<TConsentRecord> records;
  std::vector<std::string> fields;
  for (size_t i = header + 1; i < lines.size(); ++i) {
    const size_t lineNumber = i + 1;
    if (Trim(lines[i]).empty()) continue;
    // Checked before the fields are split, since later messages repeat the text of a field.
    if (!IsValidUtf8(lines[i])) {
      fail(lineNumber, "UTF-8 değil");
      continue;
    }
    if (!SplitFields(lines[i], separator, fields)) {
      fail(lineNumber, "kapanmamış tırnak");
      continue;
    }
    // The count must match the header exactly; this is what lets the lambda below use a column
    // index without a bounds check.
    if (fields.size() != names.size()) {
      fail(lineNumber, std::to_string(fields.size()) + " alan var, başlıkta " +
                           std::to_string(names.size()));
      continue;
    }
    // A column the header does not have reads as empty text, so a missing optional column and an
    // empty cell get the same default.
    const auto field = [&](const std::optional<size_t>& AIndex) {
      return AIndex ? Trim(fields[*AIndex]) : std::string();
    };
    TConsentRecord record;
    record.Line = static_cast<int>(lineNumber);
    const std::optional<std::string> number = ConsentNumber(field(numara));
    if (!number || number->size() > 32) {
      fail(lineNumber, "'" + field(numara) + "' kullanılabilir bir cep telefonu numarası değil");
      continue;
    }
    record.Gsm = *number;
    const std::string state = ToLowerAscii(field(durum));
    if (state == "onay") record.Onay = true;
    else if (state == "ret") record.Onay = false;
    else {
      fail(lineNumber, "durum '" + field(durum) + "' geçersiz: ONAY ya da RET bekleniyor");
      continue;
    }
    const std::string channel = ToLowerAscii(field(kanal));
    if (channel.empty() || channel == "sms" || channel == "mesaj") record.Kanal = kSmsKanali;
    else if (channel == "arama") record.Kanal = "ARAMA";
    else if (channel == "eposta") record.Kanal = "EPOSTA";
    else {
      fail(lineNumber, "kanal '" + field(kanal) + "' geçersiz: SMS, MESAJ, ARAMA ya da EPOSTA bekleniyor");
      continue;
    }
    // Undated lines of one file all get the same moment, the one the caller passed in.
    if (field(tarih).empty()) {
      record.Tarih = ANow;
    } else if (const std::optional<DateTime> when = DateTime::ParseWritten(field(tarih))) {
      record.Tarih = *when;
    } else {
      fail(lineNumber, "tarih '" + field(tarih) + "' geçersiz: YYYY-AA-GG SS:DD ya da GG.AA.YYYY SS:DD bekleniyor");
      continue;
    }
    record.Kaynak = field(kaynak).empty() ? ADefaultSource : field(kaynak);
    // Tested after the default is filled in, so ADefaultSource must keep to the limit as well.
    if (record.Kaynak.size() > kMaxSource) {
      fail(lineNumber, "kaynak " + std::to_string(kMaxSource) + " bayttan uzun");
      continue;
    }
    records.push_back(std::move(record));
  }
  // One bad line is enough to hold back the good ones. With 25 errors the first line of the
  // message says 25, 20 are listed, and the last line says 5 more.
  if (!errors.empty()) {
    std::string text = std::to_string(errors.size()) + " satır okunamadı; hiçbir kayıt eklenmedi:";
    for (size_t i = 0; i < errors.size() && i < kShownErrors; ++i) text += "\n  " + errors[i];
    if (errors.size() > kShownErrors)
      text += "\n  ... ve " + std::to_string(errors.size() - kShownErrors) + " satır daha";
    throw TAdminError(text);
  }
  return records;
}

}  // namespace nvq::admin
