// Column widths and padding.
#include "admin/text_table.h"

#include <algorithm>
#include <ostream>

#include "platform/utf8.h"

namespace nvq::admin {
namespace {

// Prints rows as aligned columns: Print first measures headers and rows, then hands each line to
// PrintLine with the same widths. A width must be at least its cell's length, because the padding
// is an unsigned subtraction.
void PrintLine(std::ostream& AOut, const std::vector<std::string>& ACells,
               const std::vector<size_t>& AWidths) {
  std::string line;
  for (size_t i = 0; i < AWidths.size(); ++i) {
    // The headers decide the number of columns: a short row is filled with blank cells, and cells
    // beyond the last header are not printed.
    const std::string cell = i < ACells.size() ? ACells[i] : "";
    line += cell;
    // In a column 6 wide, "açık" counts as 4 characters, though it has 6 bytes, and gets 4 spaces.
    if (i + 1 < AWidths.size()) line += std::string(AWidths[i] - Utf8Length(cell) + 2, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  AOut << line << "\n";
}

}  // namespace

void TTextTable::Print(std::ostream& AOut) const {
  std::vector<size_t> widths;
  for (const std::string& header : FHeaders) widths.push_back(Utf8Length(header));
  for (const auto& row : FRows)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], Utf8Length(row[i]));
  PrintLine(AOut, FHeaders, widths);
  std::vector<std::string> rule;
  for (size_t width : widths) rule.push_back(std::string(width, '-'));
  PrintLine(AOut, rule, widths);
  for (const auto& row : FRows) PrintLine(AOut, row, widths);
}

}  // namespace nvq::admin
