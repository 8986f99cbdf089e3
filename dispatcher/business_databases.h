// The control database and the list of business databases it names (tbQZNVeriTabani):
// opening the control connection from Settings.xml and walking the active rows, one new
// connection per row. Both run drivers walk the list the same way.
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

// Runs "SELECT * FROM tbQZNVeriTabani WHERE aktif <> 0" and calls AWork once per row, in the
// order returned, with a new, not yet connected connection made from that row. The connection
// is released after AWork, also when AWork throws (which the caller's guard must catch inside
// AWork; what escapes AWork escapes the walk). Errors of the list query are not caught.
void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&)>& AWork);
// The same, with a name for the run log beside each connection: the row's veritabani, or
// "veri tabanı N" (its place in the list) when that is empty. Never the server text, which may
// hold a password.
void WalkBusinessDatabases(db::Connection& AProgramConnection, const TRunEnvironment& AEnvironment,
                           const std::function<void(db::Connection&, const std::string&)>& AWork);

}  // namespace nvq
