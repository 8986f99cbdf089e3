// Building a scheduled query's SQL and messages.
#include "triggers/scheduled_query_text.h"

#include <cctype>

#include "platform/formats.h"
#include "platform/text.h"
#include "triggers/query_definition.h"

namespace nvq {
namespace {

// A column's value as a message shows it.
std::string ColumnText(const db::ResultSet& AResult, const std::string& AColumn,
                       const TRegionalSettings& ARegional) {
  const db::Value& value = AResult.Get(AColumn);
  if (const auto* date = std::get_if<DateTime>(&value))
    return FormatShortDateLongTime(*date, ARegional);
  std::string text = AResult.AsString(AColumn);
  // Only amounts take the regional separator: 12.5 becomes 12,5 where that is a comma, while a
  // plain text or another kind of number keeps its dot.
  if (std::holds_alternative<Money>(value)) {
    const size_t point = text.find('.');
    if (point != std::string::npos) text.replace(point, 1, ARegional.DecimalSeparator);
  }
  return text;
}

}  // namespace

std::string DueQueriesCondition(const db::Dialect& ADialect) {
  // RunStoredQuery stores its local now as the last run. If that is 00:00 on 5 May while the
  // server still has 4 May, the server comparison alone would let the query run again; the local
  // one stops it. The NULL test is needed because comparing NULL with a day gives unknown, which
  // would keep a new query from ever running.
  const std::string lastRun = ADialect.DateOnly("son_gonderme_tarihi");
  return "otomatik_calistir = 1 AND " + ADialect.HourOf("saat") + " = :saat AND " +
         ADialect.MinuteOf("saat") + " = :dakika AND (son_gonderme_tarihi IS NULL OR (" + lastRun +
         " <> " + ADialect.DateOnly(ADialect.ServerNow()) + " AND " + lastRun + " <> " +
         ADialect.DateOnly(":bugun") + "))";
}

std::string DueQueriesSql(const db::Dialect& ADialect) {
  return "SELECT * FROM tbQZNSorguListesi WHERE " + DueQueriesCondition(ADialect) + " ORDER BY id";
}

std::string BuildQueryText(std::string_view AStoredDefinition) {
  const IXMLOzelSorguType definition = LoadQueryDefinition(AStoredDefinition);
  std::string sql = definition.Sorgu();
  // This refers into definition, which must therefore stay alive until the loop ends.
  const IXMLParametreTypeList& parameters = definition.Parametre();
  for (size_t i = 0; i < parameters.Count(); ++i) {
    const IXMLParametreType parameter = parameters.Items(i);
    const std::string name = parameter.Adi();
    // ":" alone is no marker; replacing it would rewrite every colon of the text.
    if (name.empty()) continue;
    sql = ReplaceAllNoCase(sql, ":" + name, parameter.Value());
  }
  return sql;
}

std::string TransactionControlWord(const std::string& ASql) {
  static const char* const kWords[] = {"COMMIT",    "ROLLBACK", "TRAN",
                                       "TRANSACTION", "SAVEPOINT", "IMPLICIT_TRANSACTIONS"};
  // Bytes from 0x80 up are parts of non-ASCII letters in UTF-8 and belong to the word, as do _, @,
  // # and $. So tran_id and @tran pass, while "begin tran" gives "tran". The cast is needed
  // because isalnum is undefined for negative char values.
  const auto wordChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
  };
  for (size_t start = 0; start < ASql.size();) {
    if (!wordChar(ASql[start])) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < ASql.size() && wordChar(ASql[end])) ++end;
    const std::string word = ASql.substr(start, end - start);
    for (const char* control : kWords)
      if (EqualsNoCase(word, control)) return word;
    start = end;
  }
  return "";
}

std::string FillColumnPlaceholders(const std::string& ATemplate, const db::ResultSet& AResult,
                                   const TRegionalSettings& ARegional) {
  std::string text = ATemplate;
  // Each pass works on the text the earlier ones left, so a value that itself contains {{Ad}} is
  // filled too when Ad is a later column.
  for (const std::string& column : AResult.Columns()) {
    text = ReplaceAllNoCase(text, "{{" + column + "}}", ColumnText(AResult, column, ARegional));
  }
  return text;
}

}  // namespace nvq
