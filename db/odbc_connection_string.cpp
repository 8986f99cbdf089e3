// Building ODBC connection strings.
#include "db/odbc_connection_string.h"

#include <algorithm>
#include <optional>

#include "platform/text.h"

namespace nvq::db {
namespace {

// Builds the text handed to the ODBC driver manager from the connection settings, in one of two
// ways: attributes added to the caller's own "odbc:" text, or a whole SQL Server string around a
// chosen driver. Both add values through AddAttribute, which quotes them by the given brace rule,
// and end in Terminated. The rule matters to quoting only for values holding '}', so a caller
// unsure of the driver can build the text once under each rule. Nothing here connects or keeps
// state.
constexpr std::string_view kPrefix = "odbc:";

// "{...}" with every '}' doubled: the quoting every driver reads.
std::string Braced(std::string_view AValue) {
  std::string quoted = "{";
  for (const char c : AValue) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

// A value bare or in braces, as FreeTDS 1.3 reads it; empty when it cannot read it.
std::optional<std::string> FreeTds13Value(std::string_view AValue) {
  // A '}' does not prevent the bare form: "a}b" stays as it is, while "a;b}" has to be braced and
  // becomes "{a;b}}", its own brace not doubled.
  const bool bare = AValue.find(';') == std::string_view::npos &&
                    (AValue.empty() || (AValue.front() != '{' && AValue.front() != ' ' &&
                                        AValue.back() != ' '));
  if (bare) return std::string(AValue);
  if (AValue.find("};") != std::string_view::npos) return std::nullopt;
  return "{" + std::string(AValue) + "}";
}

void AddAttribute(std::string& AText, const char* AName, std::string_view AValue,
                  TBraceRule ARule) {
  // Text that already ends in ';' gets no second one, so caller-supplied text may come with or
  // without it.
  if (!AText.empty() && AText.back() != ';') AText += ';';
  AText += AName;
  AText += '=';
  AText += EscapeOdbcValue(AValue, ARule);
}

// FreeTDS 1.3 takes a braced value at the very end of the text together with its closing
// brace: a final ';' ends every value the same way in every version.
std::string Terminated(std::string AText, TBraceRule ARule) {
  if (ARule == TBraceRule::FreeTds13 && !AText.empty() && AText.back() != ';') AText += ';';
  return AText;
}

// "host,port" split at its last comma when what follows is a port number.
bool SplitPort(const std::string& AServer, std::string& AHost, std::string& APort) {
  const size_t comma = AServer.rfind(',');
  // On false AHost and APort are left untouched; "host," and "host,abc" both end that way, and the
  // caller then passes the server text whole.
  if (comma == std::string::npos || comma + 1 == AServer.size()) return false;
  const std::string port = Trim(AServer.substr(comma + 1));
  if (port.empty() ||
      !std::all_of(port.begin(), port.end(), [](char c) { return IsAsciiDigit(c); }))
    return false;
  AHost = Trim(AServer.substr(0, comma));
  APort = port;
  return true;
}

}  // namespace

std::string EscapeOdbcValue(std::string_view AValue, TBraceRule ARule) {
  // A value FreeTds13Value cannot express, such as "a};b", falls through to the doubled form
  // "{a}};b}".
  if (ARule == TBraceRule::FreeTds13 && AValue.find('}') != std::string_view::npos)
    if (std::optional<std::string> value = FreeTds13Value(AValue)) return *value;
  const bool plain = AValue.find_first_of(";{}") == std::string_view::npos &&
                     (AValue.empty() || (AValue.front() != ' ' && AValue.back() != ' '));
  return plain ? std::string(AValue) : Braced(AValue);
}

bool IsFreeTdsDriver(const std::string& ADriver) {
  // A part of the name is enough, so a library path such as "libtdsodbc.so" counts as well as
  // "FreeTDS".
  return ToLowerAscii(ADriver).find("tds") != std::string::npos;
}

bool NamesFreeTdsDriver(const std::string& AConnectionString) {
  size_t start = IsOdbcServer(AConnectionString) ? kPrefix.size() : 0;
  for (;;) {
    const size_t end = AConnectionString.find(';', start);
    // For the last attribute end is npos; the huge count is cut to the rest of the text by substr.
    const std::string attribute = AConnectionString.substr(start, end - start);
    const size_t equals = attribute.find('=');
    if (equals != std::string::npos && EqualsNoCase(Trim(attribute.substr(0, equals)), "Driver"))
      return IsFreeTdsDriver(attribute.substr(equals + 1));
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

bool IsOdbcServer(const std::string& AServer) {
  return StartsWithNoCase(AServer, kPrefix);
}

std::string OdbcServerConnectionString(const ConnectionSettings& ASettings, TBraceRule ARule) {
  // AServer must have passed IsOdbcServer, since the prefix is cut off by length alone.
  std::string text = ASettings.server.substr(kPrefix.size());
  // Empty settings are left out, so that a login or database already named in the caller's text
  // stands.
  if (!ASettings.login.empty()) AddAttribute(text, "UID", ASettings.login, ARule);
  if (!ASettings.password.empty()) AddAttribute(text, "PWD", ASettings.password, ARule);
  if (!ASettings.database.empty()) AddAttribute(text, "Database", ASettings.database, ARule);
  return Terminated(std::move(text), ARule);
}

std::string ChooseSqlServerDriver(const std::vector<std::string>& AInstalled,
                                  const std::string& AConfigured) {
  // A configured name is taken without looking for it among the installed drivers.
  if (!AConfigured.empty()) return AConfigured;
  // The preferred names form the outer loop, so their order decides, not the order of
  // installation.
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
                                      const std::string& AExtraOptions, TBraceRule ARule) {
  std::string text = "Driver=" + Braced(ADriver);
  const bool freeTds = IsFreeTdsDriver(ADriver);
  std::string host, port;
  // For FreeTDS "host,1433" becomes Server=host;Port=1433; other drivers get "host,1433" as one
  // Server value.
  if (freeTds && SplitPort(ASettings.server, host, port)) {
    AddAttribute(text, "Server", host, ARule);
    AddAttribute(text, "Port", port, ARule);
  } else {
    AddAttribute(text, "Server", Trim(ASettings.server), ARule);
  }
  AddAttribute(text, "Database", ASettings.database, ARule);
  AddAttribute(text, "UID", ASettings.login, ARule);
  AddAttribute(text, "PWD", ASettings.password, ARule);
  if (freeTds) AddAttribute(text, "ClientCharset", "UTF-8", ARule);
  if (!Trim(AExtraOptions).empty()) {
    text += ';';
    // Added unquoted, because the options are whole attributes whose ';' and '=' must keep their
    // meaning.
    text += Trim(AExtraOptions);
  }
  return Terminated(std::move(text), ARule);
}

}  // namespace nvq::db
