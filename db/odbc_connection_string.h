// Connection strings for ODBC: the SQL Server string built from the five connection values
// with the driver chosen among the installed ones, and "odbc:" texts that name a data
// source directly. Values are escaped so that a password may hold ';', '{' or '}'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace nvq::db {

// AValue as it stands when it is safe in a connection string, else "{...}" with every '}'
// doubled.
std::string EscapeOdbcValue(std::string_view AValue);

// True when AServer starts with "odbc:" (letters in any case).
bool IsOdbcServer(const std::string& AServer);

// The connection string of an "odbc:" server text: the text after the prefix, followed by
// UID, PWD and Database from ASettings where they are given.
std::string OdbcServerConnectionString(const ConnectionSettings& ASettings);

// The SQL Server driver to use: AConfigured (NVQ_ODBC_DRIVER) when it is set, else the
// first of "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server" and "FreeTDS"
// among AInstalled. Throws DatabaseError when there is none.
std::string ChooseSqlServerDriver(const std::vector<std::string>& AInstalled,
                                  const std::string& AConfigured);

// The connection string for SQL Server through ADriver. The server may be "host",
// "host,port" or "host\instance"; FreeTDS gets the port as its own attribute and the
// UTF-8 client character set. AExtraOptions (NVQ_ODBC_OPTIONS) is appended as it stands.
std::string SqlServerConnectionString(const ConnectionSettings& ASettings,
                                      const std::string& ADriver,
                                      const std::string& AExtraOptions);

}  // namespace nvq::db
