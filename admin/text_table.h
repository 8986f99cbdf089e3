// A plain text table for the operator's terminal: a header line, a rule, one line a row,
// columns as wide as their widest cell counted in characters (not UTF-8 bytes).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nvq::admin {

class TTextTable {
 public:
  explicit TTextTable(std::vector<std::string> AHeaders) : FHeaders(std::move(AHeaders)) {}
  void AddRow(std::vector<std::string> ACells) { FRows.push_back(std::move(ACells)); }
  bool Empty() const { return FRows.empty(); }
  void Print(std::ostream& AOut) const;

 private:
  std::vector<std::string> FHeaders;
  std::vector<std::vector<std::string>> FRows;
};

}  // namespace nvq::admin
