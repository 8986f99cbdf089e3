// Scheduled custom queries (tbQZNSorguListesi): in the minute stored with a query, once a day,
// every row of its result with a usable mobile number becomes one message filled from that
// row. A query's messages and the note that it ran commit together: never half done.
#include <exception>
#include <stdexcept>

#include "platform/text.h"
#include "triggers/scheduled_query_text.h"
#include "triggers/trigger_descriptor.h"

namespace nvq {
namespace {

void CheckScheduledQueries(TTriggerContext& AContext);

}  // namespace

const TTriggerDescriptor& ScheduledQueriesTrigger() {
  static const TTriggerDescriptor descriptor = {
      .Name = "stored-queries",
      .Title = "Kayıtlı sorgular",
      .Table = "tbQZNSorguListesi",
      .Layout = TSettingsLayout::slRowPerQuery,
      .ResultColumnPlaceholders = true,
      .Consent = TConsentKind::ckPerQuery,
      .Schedule = TEveryRun{CheckScheduledQueries},
  };
  return descriptor;
}

namespace {

// Catches nothing for good: an error ends the pass over this database (the stored queries
// after the failing one and the triggers after this one), named after the stored query.
void CheckScheduledQueries(TTriggerContext& AContext) {
  const DateTime now = AContext.LocalNow();
  db::Connection& connection = AContext.Connection();
  db::ResultSet due = connection.Query(
      DueQueriesSql(connection.SqlDialect()),
      {{"saat", int64_t{now.Hour()}}, {"dakika", int64_t{now.Minute()}}, {"bugun", now}});

  const auto runStoredQuery = [&] {
    db::ResultSet result = connection.QueryVerbatim(BuildQueryText(due.AsString("xml")));
    const std::string phoneColumn = Trim(due.AsString("cep_telefonu_alani"));
    // Checked on an empty result too: a wrong column name shows on the first day it is run.
    if (!result.HasColumn(phoneColumn))
      throw std::runtime_error("telefon sütunu '" + phoneColumn + "' sorgunun sonucunda yok");
    const std::string mesaj = due.AsString("mesaj");

    // The result may be large: the messages go to the database as they come, inside one
    // transaction that commits with the note that the query ran, or not at all.
    db::TStreamedUnit unit(connection);
    for (; !result.Eof(); result.Next()) {
      std::string gsm = result.AsString(phoneColumn);
      if (!NormalizeGsm(gsm)) continue;
      const DateTime start = AContext.LocalNow();
      AContext.QueueMessage(unit, TMesajGrubu::mgMusteri, gsm,
                            FillColumnPlaceholders(mesaj, result, AContext.Regional()), true,
                            start, AContext.LocalNow(), 1);
    }
    unit.Write(db::UpdateRowSql("tbQZNSorguListesi", {"son_gonderme_tarihi"}, "id"),
               {{"son_gonderme_tarihi", now}, {"id", due.Get("id")}});
    unit.Commit();
  };

  for (; !due.Eof(); due.Next()) {
    const std::string label = "Zamanlanmış sorgu " + due.AsString("id");
    try {
      runStoredQuery();
    } catch (const db::DatabaseError& error) {
      throw db::DatabaseError(label + ": " + error.what(), error.Scope());
    } catch (const std::exception& error) {
      throw std::runtime_error(label + ": " + error.what());
    }
  }
}

}  // namespace

}  // namespace nvq
