// The texts of a scheduled query: the selection of the stored queries due in a minute, the SQL
// a stored definition stands for with its parameter values in place, and a message template
// filled from one row of that SQL's result.
#pragma once

#include <string>
#include <string_view>

#include "db/dialect.h"
#include "db/result_set.h"
#include "platform/regional_settings.h"

namespace nvq {

// The stored queries to run now, in key order. Parameters: :saat and :dakika, the hour and
// minute of the local now (integers); :bugun, the local now. A query is due when it runs
// automatically (otomatik_calistir = 1), its saat has that hour and minute, and it has not run
// today: never run at all (NULL), or last run on another day than the server's and the local
// one (so that clocks on either side of midnight never let it run twice in one minute).
std::string DueQueriesSql(const db::Dialect& ADialect);
// The WHERE condition of DueQueriesSql over tbQZNSorguListesi, with the same parameters.
std::string DueQueriesCondition(const db::Dialect& ADialect);

// The SQL text of a stored definition (its bytes as stored): Sorgu with every ":Adi" of each
// Parametre, in document order, replaced by that parameter's Value without regard to letter
// case. Values go in unchanged, and a later parameter also replaces inside earlier values; a
// parameter without a name replaces nothing. Throws std::runtime_error as LoadQueryDefinition
// and the definition's accessors do.
std::string BuildQueryText(std::string_view AStoredDefinition);

// The first word of ASql that could begin, end or mark a transaction (COMMIT, ROLLBACK, TRAN,
// TRANSACTION, SAVEPOINT, IMPLICIT_TRANSACTIONS; letter case ignored), wherever it stands,
// quotes and comments included, since dynamic SQL hides statements in texts; "" when none.
std::string TransactionControlWord(const std::string& ASql);

// ATemplate with every "{{column}}" of the result's columns (in column order, letter case
// ignored) replaced by that column's value in the current row: NULL as "", amounts with the
// regional decimal separator, dates as the regional short date and long time. A placeholder
// that names no column stays as written.
std::string FillColumnPlaceholders(const std::string& ATemplate, const db::ResultSet& AResult,
                                   const TRegionalSettings& ARegional);

}  // namespace nvq
