// Fuzz target: the ODBC connection strings built from the five connection values of a
// database row (and the options setting). The input holds the values one a line:
// provider, server, login, password, database, extra options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/database_error.h"
#include "db/odbc_connection_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  // The last field takes the rest, line breaks included.
  std::vector<std::string> fields(6);
  size_t field = 0;
  for (const char c : input) {
    if (c == '\n' && field + 1 < fields.size())
      ++field;
    else
      fields[field] += c;
  }
  nvq::db::ConnectionSettings settings{fields[0], fields[1], fields[2], fields[3], fields[4], ""};
  try {
    for (const std::string& field : fields) nvq::db::EscapeOdbcValue(field);
    if (nvq::db::IsOdbcServer(settings.server)) nvq::db::OdbcServerConnectionString(settings);
    for (const char* driver : {"ODBC Driver 18 for SQL Server", "FreeTDS"})
      nvq::db::SqlServerConnectionString(settings, driver, fields[5]);
  } catch (const nvq::db::DatabaseError&) {
    // A value the builder refuses: reported as documented.
  }
  return 0;
}
