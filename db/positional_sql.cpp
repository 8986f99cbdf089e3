// Scanning SQL text for named parameters.
#include "db/positional_sql.h"

#include "db/database_error.h"
#include "platform/text.h"

namespace nvq::db {
namespace {

// ASCII only: the process locale (an 8-bit one may call other bytes letters) has no say.
bool StartsName(char c) { return IsAsciiLetter(c) || c == '_'; }
bool InName(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }

// Index just past the quoted part that opens at AStart with AOpen and ends with AClose;
// a doubled closing character inside stands for itself. An unclosed quote runs to the end.
size_t SkipQuoted(const std::string& ASql, size_t AStart, char AClose) {
  size_t i = AStart + 1;
  while (i < ASql.size()) {
    if (ASql[i] == AClose) {
      if (i + 1 < ASql.size() && ASql[i + 1] == AClose) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}

size_t SkipComment(const std::string& ASql, size_t AStart) {
  if (ASql[AStart] == '-') {
    const size_t end = ASql.find('\n', AStart);
    return end == std::string::npos ? ASql.size() : end;
  }
  const size_t end = ASql.find("*/", AStart + 2);
  return end == std::string::npos ? ASql.size() : end + 2;
}

}  // namespace

PositionalSql ToPositionalSql(const std::string& ASql) {
  PositionalSql result;
  size_t i = 0;
  while (i < ASql.size()) {
    const char c = ASql[i];
    const char next = i + 1 < ASql.size() ? ASql[i + 1] : '\0';
    size_t end = i + 1;
    if (c == '\'' || c == '"') {
      end = SkipQuoted(ASql, i, c);
    } else if (c == '[') {
      end = SkipQuoted(ASql, i, ']');
    } else if ((c == '-' && next == '-') || (c == '/' && next == '*')) {
      end = SkipComment(ASql, i);
    } else if (c == ':' && next == ':') {
      end = i + 2;
    } else if (c == ':' && StartsName(next)) {
      end = i + 1;
      while (end < ASql.size() && InName(ASql[end])) ++end;
      result.names.push_back(ASql.substr(i + 1, end - i - 1));
      result.sql += '?';
      i = end;
      continue;
    } else if (c == '?') {
      throw DatabaseError("SQL metninde adsız parametre var; parametreler :ad biçiminde yazılmalı");
    }
    result.sql.append(ASql, i, end - i);
    i = end;
  }
  return result;
}

std::string FirstParameterMarker(const std::string& ASql) {
  try {
    const PositionalSql positional = ToPositionalSql(ASql);
    return positional.names.empty() ? "" : ":" + positional.names.front();
  } catch (const DatabaseError&) {
    return "?";  // the only text the scan refuses
  }
}

std::vector<Value> ValuesInOrder(const std::vector<std::string>& ANames, const Params& AParams) {
  std::vector<Value> values;
  values.reserve(ANames.size());
  for (size_t place = 0; place < ANames.size(); ++place)
    values.push_back(ParamValue(AParams, place, ANames[place]));
  return values;
}

}  // namespace nvq::db
