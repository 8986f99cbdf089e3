// Connection strings for ODBC: the SQL Server string built from the five connection values
// with the driver chosen among the installed ones, and "odbc:" texts that name a data
// source directly. Values are escaped so that a password may hold ';', '{' or '}'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace nvq::db {

// How a driver reads a value in braces. The ODBC rule, which Microsoft's drivers and FreeTDS
// from 1.4 follow, ends it at a single '}' and reads "}}" as one brace. FreeTDS up to 1.3
// (Debian 12's 1.3.17) ends it at the first "};" (or the end of the text) and keeps every
// brace inside as it stands, so "}}" arrives as two braces.
enum class TBraceRule { Odbc, FreeTds13 };

// AValue as it stands when it is safe in a connection string, else in braces the way ARule
// reads them: the ODBC rule doubles every '}'; for FreeTDS 1.3 a value that needs no braces
// there (no ';', no leading '{', no space at either end) stays bare even when it holds '}',
// and a braced one keeps its braces single. A value FreeTDS 1.3 cannot read at all (one that
// needs braces and holds "};") gets the ODBC form.
std::string EscapeOdbcValue(std::string_view AValue, TBraceRule ARule = TBraceRule::Odbc);

// Whether ADriver, or the Driver attribute of AConnectionString (with or without the "odbc:"
// prefix), names FreeTDS.
bool IsFreeTdsDriver(const std::string& ADriver);
bool NamesFreeTdsDriver(const std::string& AConnectionString);

// True when AServer starts with "odbc:" (letters in any case).
bool IsOdbcServer(const std::string& AServer);

// The connection string of an "odbc:" server text: the text after the prefix, followed by
// UID, PWD and Database from ASettings where they are given, escaped by ARule.
std::string OdbcServerConnectionString(const ConnectionSettings& ASettings,
                                       TBraceRule ARule = TBraceRule::Odbc);

// The SQL Server driver to use: AConfigured (NVQ_ODBC_DRIVER) when it is set, else the
// first of "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server" and "FreeTDS"
// among AInstalled. Throws DatabaseError when there is none.
std::string ChooseSqlServerDriver(const std::vector<std::string>& AInstalled,
                                  const std::string& AConfigured);

// The connection string for SQL Server through ADriver. The server may be "host",
// "host,port" or "host\instance"; FreeTDS gets the port as its own attribute and the
// UTF-8 client character set. AExtraOptions (NVQ_ODBC_OPTIONS) is appended as it stands.
// Values are escaped by ARule.
std::string SqlServerConnectionString(const ConnectionSettings& ASettings,
                                      const std::string& ADriver,
                                      const std::string& AExtraOptions,
                                      TBraceRule ARule = TBraceRule::Odbc);

}  // namespace nvq::db
