// Scheduled custom queries (tbQZNSorguListesi): in the minute stored with a query, once a day,
// every row of its result with a usable mobile number becomes one message filled from that
// row. A query's messages and the note that it ran commit together: never half done.
#include <exception>
#include <stdexcept>

#include "dispatcher/sms_check.h"
#include "platform/text.h"
#include "triggers/scheduled_query_text.h"

namespace nvq {

// Catches nothing for good: an error ends the pass over this database (the stored queries
// after the failing one and the triggers after this one), named after the stored query.
void TSMSCheck::CheckScheduledQueries(db::Connection& AConnection, const DateTime& now) {
  db::ResultSet due = AConnection.Query(
      DueQueriesSql(AConnection.SqlDialect()),
      {{"saat", int64_t{now.Hour()}}, {"dakika", int64_t{now.Minute()}}, {"bugun", now}});

  const auto runStoredQuery = [&] {
    db::ResultSet result = AConnection.QueryVerbatim(BuildQueryText(due.AsString("xml")));
    const std::string phoneColumn = Trim(due.AsString("cep_telefonu_alani"));
    // Checked on an empty result too: a wrong column name shows on the first day it is run.
    if (!result.HasColumn(phoneColumn))
      throw std::runtime_error("telefon sütunu '" + phoneColumn + "' sorgunun sonucunda yok");
    const std::string mesaj = due.AsString("mesaj");

    // The result may be large: the messages go to the database as they come, inside one
    // transaction that commits with the note that the query ran, or not at all.
    db::TStreamedUnit unit(AConnection);
    for (; !result.Eof(); result.Next()) {
      std::string gsm = result.AsString(phoneColumn);
      if (!NormalizeGsm(gsm)) continue;
      const DateTime start = FEnvironment.LocalClock.Now();
      QueueMessage(unit, TMesajGrubu::mgMusteri, gsm,
                   FillColumnPlaceholders(mesaj, result, FEnvironment.Regional), true, start,
                   FEnvironment.LocalClock.Now(), 1);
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

}  // namespace nvq
