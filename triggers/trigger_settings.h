// A trigger's settings as its run reads them: the first row of its settings table, each column
// read through the descriptor that lists it, with its kind and its default for NULL. A column
// the descriptor does not list cannot be read, so the operator's tool and the run never name
// different columns.
#pragma once

#include <string>

#include "db/connection.h"
#include "triggers/trigger_descriptor.h"

namespace nvq {

class TTriggerSettings {
 public:
  // Reads "SELECT * FROM <table>" of ADescriptor (a one-row settings table), which must
  // outlive this object. Errors escape.
  TTriggerSettings(db::Connection& AConnection, const TTriggerDescriptor& ADescriptor);

  // True when the table holds no row: the trigger is off, and every column reads its default.
  bool Empty() const { return FRow.Eof(); }

  // Each reader takes a column the descriptor lists with that kind and throws
  // std::logic_error for any other. A NULL value reads the column's default; other values
  // are read as the database layer reads them, and its errors (a missing column, a value of
  // another type) escape as DatabaseError naming the column.
  bool On(const std::string& AColumn) const;  // exactly 1
  int64_t Integer(const std::string& AColumn) const;
  Money Amount(const std::string& AColumn) const;
  DateTime Time(const std::string& AColumn) const;
  std::string Template(const std::string& AColumn) const;

  // The descriptor's entry of AColumn, whatever its kind; throws std::logic_error when none.
  const TSetting& Setting(const std::string& AColumn) const;

 private:
  const TSetting& Declared(const std::string& AColumn, TSettingKind AKind) const;
  // True when the column's default is to be read instead of the row.
  bool ReadsDefault(const TSetting& ASetting, const std::string& AColumn) const;

  const TTriggerDescriptor& FDescriptor;
  db::ResultSet FRow;
};

}  // namespace nvq
