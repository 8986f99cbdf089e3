// Scheduled custom queries (tbQZNSorguListesi): in the minute stored with a query, once a day,
// every row of its result with a usable mobile number becomes one message filled from that
// row. Each query is its own unit: its messages and the note that it ran commit together, and
// one query's failure holds back no other. The stored SQL only ever reads: it runs inside a
// transaction that is rolled back once its rows are read.
#include <exception>
#include <stdexcept>

#include "platform/text.h"
#include "triggers/scheduled_query_text.h"
#include "triggers/trigger_descriptor.h"

namespace nvq {
namespace {

void CheckScheduledQueries(TTriggerContext& AContext);
bool ScheduledQueriesDue(TTriggerContext& AContext, const db::ResultSet& ALastCheck);

}  // namespace

const TTriggerDescriptor& ScheduledQueriesTrigger() {
  static const TTriggerDescriptor descriptor = {
      .Name = "stored-queries",
      .Title = "Kayıtlı sorgular",
      .Table = "tbQZNSorguListesi",
      .Layout = TSettingsLayout::slRowPerQuery,
      .ResultColumnPlaceholders = true,
      .Consent = TConsentKind::ckPerQuery,
      .Schedule = TEveryRun{CheckScheduledQueries, ScheduledQueriesDue},
  };
  return descriptor;
}

namespace {

// The stored SQL's rows, read inside a transaction that is then rolled back: whatever the
// text tries to change stays unchanged. Texts that could end that transaction themselves are
// refused before they run.
db::ResultSet ReadOnlyResult(db::Connection& AConnection, const std::string& ASql) {
  const std::string word = TransactionControlWord(ASql);
  if (!word.empty())
    throw std::runtime_error("sorgu metninde işlem denetimi var (" + word +
                             "); kayıtlı sorgular yalnızca okur, çalıştırılmadı");
  db::ResultSet result;
  {
    const db::Transaction readOnly(AConnection);
    result = AConnection.QueryVerbatim(ASql);
  }
  if (result.Columns().empty())
    throw std::runtime_error("sorgu satır döndürmedi (bir SELECT olmalı); yaptığı değişiklikler "
                             "geri alındı");
  return result;
}

// 0 marks an informational query; anything else (NULL included) a commercial one.
TConsentKind QueryConsentKind(const db::ResultSet& ADue) {
  if (!ADue.HasColumn("ticari") || ADue.IsNull("ticari")) return TConsentKind::ckCommercial;
  return ADue.AsInteger("ticari") == 0 ? TConsentKind::ckInformational : TConsentKind::ckCommercial;
}

void RunStoredQuery(TTriggerContext& AContext, const db::ResultSet& ADue, const DateTime& ANow) {
  db::Connection& connection = AContext.Connection();
  const std::string mesaj = ADue.AsString("mesaj");
  if (Trim(mesaj).empty()) throw std::runtime_error("'mesaj' şablonu boş");
  db::ResultSet result = ReadOnlyResult(connection, BuildQueryText(ADue.AsString("xml")));
  const std::string phoneColumn = Trim(ADue.AsString("cep_telefonu_alani"));
  // Checked on an empty result too: a wrong column name shows on the first day it is run.
  if (!result.HasColumn(phoneColumn))
    throw std::runtime_error("telefon sütunu '" + phoneColumn + "' sorgunun sonucunda yok");
  const std::vector<std::string> unknown = UnknownPlaceholders(mesaj, result.Columns());
  if (!unknown.empty())
    throw std::runtime_error("'mesaj' şablonundaki " + PlaceholderList(unknown) +
                             " sorgunun sonucunda sütun olarak yok");
  const TConsentKind kind = QueryConsentKind(ADue);

  // The result may be large: the messages go to the database as they come, inside one
  // transaction that commits with the note that the query ran, or not at all.
  db::TStreamedUnit unit(connection);
  for (; !result.Eof(); result.Next()) {
    std::string gsm = result.AsString(phoneColumn);
    if (!NormalizeGsm(gsm)) continue;
    const DateTime start = AContext.LocalNow();
    AContext.QueueMessage(unit, kind, TMesajGrubu::mgMusteri, gsm,
                          FillColumnPlaceholders(mesaj, result, AContext.Regional()), true, start,
                          AContext.LocalNow());
  }
  unit.Write(db::UpdateRowSql("tbQZNSorguListesi", {"son_gonderme_tarihi"}, "id"),
             {{"son_gonderme_tarihi", ANow}, {"id", ADue.Get("id")}});
  unit.Commit();
}

// The parameters of DueQueriesSql at the local moment ANow.
db::Params DueQueryParams(const DateTime& ANow) {
  return {{"saat", int64_t{ANow.Hour()}}, {"dakika", int64_t{ANow.Minute()}}, {"bugun", ANow}};
}

// Due when a stored query's minute has come and it has not run today.
bool ScheduledQueriesDue(TTriggerContext& AContext, const db::ResultSet&) {
  db::Connection& connection = AContext.Connection();
  return db::AnyRow(connection,
                    "SELECT id FROM tbQZNSorguListesi WHERE " +
                        DueQueriesCondition(connection.SqlDialect()),
                    DueQueryParams(AContext.LocalNow()));
}

// A failing query is named in the error record and left for a later run of its minute (or the
// next day); the queries after it and the triggers after this one go on. Only an error that
// ends the work on the whole database ends the pass.
void CheckScheduledQueries(TTriggerContext& AContext) {
  const DateTime now = AContext.LocalNow();
  db::Connection& connection = AContext.Connection();
  db::ResultSet due = connection.Query(DueQueriesSql(connection.SqlDialect()), DueQueryParams(now));
  for (; !due.Eof(); due.Next()) {
    const std::string label = "Zamanlanmış sorgu " + due.AsString("id");
    try {
      RunStoredQuery(AContext, due, now);
    } catch (const db::DatabaseError& error) {
      AContext.RecordError(db::DatabaseError(label + ": " + error.what(), error.Scope()));
    } catch (const std::exception& error) {
      AContext.RecordError(std::runtime_error(label + ": " + error.what()));
    }
  }
}

}  // namespace

}  // namespace nvq
