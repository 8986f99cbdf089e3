// Reading AppLaunch.log back in the launcher's suites: the UTF-16LE file split into
// entries, each with its time stamp and its text (which may span lines).
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {

struct TLogEntry {
  std::string Stamp;  // "yyyy-mm-dd - hh:nn:ss:zzz"
  std::string Text;
};

inline std::vector<TLogEntry> ReadAppLaunchLog(const std::string& AFileName) {
  const std::string text = Utf16LeToUtf8(ReadFile(AFileName));
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d - \d\d.\d\d.\d\d.\d{3}\t)");
  std::vector<TLogEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    std::smatch match;
    if (std::regex_search(line, match, stamp))
      entries.push_back({line.substr(0, match.length() - 1), line.substr(match.length())});
    else if (!entries.empty())
      entries.back().Text += "\r\n" + line;
  }
  return entries;
}

inline std::vector<std::string> ReadAppLaunchLogTexts(const std::string& AFileName) {
  std::vector<std::string> texts;
  for (const TLogEntry& entry : ReadAppLaunchLog(AFileName)) texts.push_back(entry.Text);
  return texts;
}

}  // namespace nvq::test
