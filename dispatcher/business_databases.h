// The control database and the list of business databases it names (tbQZNVeriTabani):
// opening the control connection from Settings.xml and walking the active rows, one new
// connection per row, each database served under its lease. Both run drivers walk the list
// the same way.
#pragma once

#include <functional>
#include <memory>

#include "db/connection.h"
#include "dispatcher/run_environment.h"
#include "dispatcher/settings_file.h"

namespace nvq {

// The control database's connection values as the settings give them.
db::ConnectionSettings ProgramConnectionSettings(const IXMLAyarlarType& ASettings,
                                                 const TRunEnvironment& AEnvironment);
// Connects to the control database the settings name. Throws on any failure.
std::unique_ptr<db::Connection> ConnectProgramDatabase(const IXMLAyarlarType& ASettings,
                                                       const TRunEnvironment& AEnvironment);

// The connection values of the current row of a tbQZNVeriTabani result.
db::ConnectionSettings BusinessConnectionSettings(const db::ResultSet& ARow,
                                                  const TRunEnvironment& AEnvironment);

// Runs "SELECT * FROM tbQZNVeriTabani WHERE aktif <> 0" and serves each active business
// database once, in the order returned, under its lease. For each row a new connection is made
// and connected, the program's tables are brought up to date (EnsureProgramSchema) and the
// database's lease is taken (TDatabaseLease, on a connection of its own, with the settings of
// AEnvironment.Coordination); then AWork gets the connection as a TLeasedConnection, and the
// lease is given back after AWork, also when AWork throws (what escapes AWork escapes the
// walk; the driver's own guard inside AWork catches the rest). A database that cannot be
// connected is handed to AWork as a TUnreachableConnection, so each driver tells that failure
// as it always has. A database is not handed to AWork at all, with one line for the run log in
// AEnvironment.Coordination, when the list names it a second time (the same file, or the same
// server and database), when its program tables cannot be brought up to date, when another
// runner holds its lease, or when the lease cannot be taken; the run's later walks then leave
// it alone too. Errors of the list query are not caught.
void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&)>& AWork);
// The same, with a name for the run log beside each connection: the row's veritabani, or
// "veri tabanı N" (its place in the list) when that is empty. Never the server text, which may
// hold a password.
void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&, const std::string&)>& AWork);

}  // namespace nvq
