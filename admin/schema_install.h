// `postilla-admin init`: the system's tables created in the control database and in business
// databases from the schema scripts built into the program. Every script may run again
// harmlessly, so init also brings an existing installation up to date.
#pragma once

#include <string>
#include <vector>

#include "admin/admin_context.h"

namespace nvq::admin {

// The statements of a schema script, in order: batches between "GO" lines for SQL Server;
// statements ended by ";" (outside quotes and comments) for SQLite. Comment-only pieces are
// dropped.
std::vector<std::string> ScriptStatements(const std::string& AScript, const std::string& AFamily);

// The script names (as in SchemaTexts) that make the tables of a control or business
// database of the family: control.sql, or system.sql followed by any upgrade*.sql in name order.
std::vector<std::string> SchemaScripts(const std::string& AFamily, bool AControl);

struct TInitRequest {
  bool Control = false;                  // the control database
  std::vector<std::string> Databases;    // business databases by name
  bool AllDatabases = false;             // every business database listed
  bool Print = false;                    // show the SQL instead of running it
  bool Create = false;                   // create missing embedded business database files
  bool SampleErp = false;                // give embedded business databases ERP tables and sample rows
};

// Runs (or prints) the scripts on every database the request names, reporting each on the
// context's output. A missing embedded control database file is created, its folder too; a
// missing embedded business database file only with Create (otherwise TAdminError says how).
// SampleErp runs sqlite/erp.sql and sqlite/sample_data.sql first, on embedded databases only.
// Throws TUsageError for Create or SampleErp without a business database name or for one
// that is not embedded, TAdminError at the first database that fails, naming it and the
// statement.
void RunInit(TAdminContext& AContext, const TInitRequest& ARequest);

}  // namespace nvq::admin
