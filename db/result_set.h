// ResultSet: a query result fetched completely into memory, like a client-side cursor.
// Several may be open on one connection at once; none holds the connection busy.
// Columns are found by name without regard to ASCII letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace nvq::db {

class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(std::vector<std::string> columns, std::vector<std::vector<Value>> rows);

  const std::vector<std::string>& Columns() const { return columns_; }
  size_t RowCount() const { return rows_.size(); }
  bool HasColumn(std::string_view name) const;

  // Row cursor: starts on the first row; Eof() once past the last (at once when empty).
  bool Eof() const { return current_ >= rows_.size(); }
  void Next() { ++current_; }
  void First() { current_ = 0; }

  // Reads a column of the current row. All throw nvq::db::DatabaseError when the column
  // does not exist or there is no current row; conversions follow the rules below.
  bool IsNull(std::string_view column) const;
  // NULL reads as "", integers in decimal, Money as plain decimal text without trailing zeros
  // beyond what was stored, DateTime as "YYYY-MM-DD HH:MM:SS.mmm".
  std::string AsString(std::string_view column) const;
  // NULL reads as 0; a text must hold a decimal integer; Money must be whole.
  int64_t AsInteger(std::string_view column) const;
  // NULL reads as 0; integers and decimal texts convert exactly.
  Money AsMoney(std::string_view column) const;
  // NULL reads as 1899-12-30 00:00 (the zero date); texts must be ISO date-times.
  DateTime AsDateTime(std::string_view column) const;
  const Value& Get(std::string_view column) const;

 private:
  size_t IndexOf(std::string_view column) const;

  std::vector<std::string> columns_;
  std::vector<std::vector<Value>> rows_;
  size_t current_ = 0;
};

}  // namespace nvq::db
