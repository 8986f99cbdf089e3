// The production backend: a database reached through the unixODBC driver manager. SQL Server
// by its server text ("host", "host,port", "host\instance") with the driver found among the
// installed ones, or any data source by an "odbc:" connection string.
#pragma once

#include <memory>

#include "db/connection.h"

namespace nvq::db {

// A connection made from ASettings. Settings read from the environment at Connect:
//   NVQ_ODBC_DRIVER         the driver for SQL Server server texts (default: the first
//                           installed of ODBC Driver 18, 17 for SQL Server, FreeTDS)
//   NVQ_ODBC_OPTIONS        attributes added to that connection string
//                           ("Encrypt=yes;TrustServerCertificate=yes")
//   NVQ_ODBC_LOGIN_TIMEOUT  seconds a login may take (default 15)
//   NVQ_ODBC_QUERY_TIMEOUT  seconds a statement on SQL Server may run before the driver
//                           cancels it (default 300; 0: no limit); the time-out is an
//                           error of the whole database
// The dialect follows the DBMS name the driver reports (SQL Server or SQLite; others are
// refused); texts, dates and parameter arrays are bound the way the driver (FreeTDS,
// Microsoft's, SQLite's) needs. Does not connect.
std::unique_ptr<Connection> MakeOdbcConnection(const ConnectionSettings& ASettings);

}  // namespace nvq::db
