// Building ODBC connection strings.
#include "db/odbc_connection_string.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace nvq::db {
namespace {

constexpr std::string_view kPrefix = "odbc:";

bool IsFreeTds(const std::string& ADriver) {
  return ToLowerAscii(ADriver).find("tds") != std::string::npos;
}

// "{...}" with every '}' doubled: the quoting every driver reads.
std::string Braced(std::string_view AValue) {
  std::string quoted = "{";
  for (const char c : AValue) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

void AddAttribute(std::string& AText, const char* AName, std::string_view AValue) {
  if (!AText.empty() && AText.back() != ';') AText += ';';
  AText += AName;
  AText += '=';
  AText += EscapeOdbcValue(AValue);
}

// "host,port" split at its last comma when what follows is a port number.
bool SplitPort(const std::string& AServer, std::string& AHost, std::string& APort) {
  const size_t comma = AServer.rfind(',');
  if (comma == std::string::npos || comma + 1 == AServer.size()) return false;
  const std::string port = Trim(AServer.substr(comma + 1));
  if (port.empty() ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  AHost = Trim(AServer.substr(0, comma));
  APort = port;
  return true;
}

}  // namespace

std::string EscapeOdbcValue(std::string_view AValue) {
  const bool plain = AValue.find_first_of(";{}") == std::string_view::npos &&
                     (AValue.empty() || (AValue.front() != ' ' && AValue.back() != ' '));
  return plain ? std::string(AValue) : Braced(AValue);
}

bool IsOdbcServer(const std::string& AServer) {
  return StartsWithNoCase(AServer, kPrefix);
}

std::string OdbcServerConnectionString(const ConnectionSettings& ASettings) {
  std::string text = ASettings.server.substr(kPrefix.size());
  if (!ASettings.login.empty()) AddAttribute(text, "UID", ASettings.login);
  if (!ASettings.password.empty()) AddAttribute(text, "PWD", ASettings.password);
  if (!ASettings.database.empty()) AddAttribute(text, "Database", ASettings.database);
  return text;
}

std::string ChooseSqlServerDriver(const std::vector<std::string>& AInstalled,
                                  const std::string& AConfigured) {
  if (!AConfigured.empty()) return AConfigured;
  for (const char* preferred :
       {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "FreeTDS"}) {
    for (const auto& installed : AInstalled)
      if (EqualsNoCase(installed, preferred)) return installed;
  }
  throw DatabaseError(
      "SQL Server için ODBC sürücüsü kurulu değil (ODBC Driver 18/17 for SQL Server ya da "
      "FreeTDS); başka bir sürücü NVQ_ODBC_DRIVER ile adlandırılabilir");
}

std::string SqlServerConnectionString(const ConnectionSettings& ASettings,
                                      const std::string& ADriver,
                                      const std::string& AExtraOptions) {
  std::string text = "Driver=" + Braced(ADriver);
  const bool freeTds = IsFreeTds(ADriver);
  std::string host, port;
  if (freeTds && SplitPort(ASettings.server, host, port)) {
    AddAttribute(text, "Server", host);
    AddAttribute(text, "Port", port);
  } else {
    AddAttribute(text, "Server", Trim(ASettings.server));
  }
  AddAttribute(text, "Database", ASettings.database);
  AddAttribute(text, "UID", ASettings.login);
  AddAttribute(text, "PWD", ASettings.password);
  if (freeTds) AddAttribute(text, "ClientCharset", "UTF-8");
  if (!Trim(AExtraOptions).empty()) {
    text += ';';
    text += Trim(AExtraOptions);
  }
  return text;
}

}  // namespace nvq::db
