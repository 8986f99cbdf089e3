// Reading and writing the marks of the triggers.
#include "triggers/trigger_marks.h"

namespace nvq {

std::optional<DateTime> ReadProgramMark(db::Connection& AConnection, const std::string& AName) {
  const db::ResultSet row = AConnection.Query(
      "SELECT deger FROM tbQZNIsaretler WHERE isaret = :isaret", {{"isaret", AName}});
  if (row.Eof() || row.IsNull("deger")) return std::nullopt;
  return row.AsDateTime("deger");
}

// Delete then insert: two blind writes that set the mark whether or not its row exists.
void WriteProgramMark(db::TUnitWrites& AUnit, const std::string& AName,
                      const std::optional<DateTime>& AValue) {
  AUnit.Write("DELETE FROM tbQZNIsaretler WHERE isaret = :isaret", {{"isaret", AName}});
  AUnit.Write("INSERT INTO tbQZNIsaretler (isaret, deger) VALUES (:isaret, :deger)",
              {{"isaret", AName}, {"deger", AValue ? db::Value(*AValue) : db::Value()}});
}

void AdvanceLastCheckMark(db::TUnitWrites& AUnit, const std::string& AColumn,
                          const DateTime& AValue) {
  AUnit.Write("UPDATE tbQZNSonKontrol SET " + AColumn + " = :deger WHERE " + AColumn +
                  " IS NULL OR " + AColumn + " < :deger",
              {{"deger", AValue}});
}

void WriteLastCheckMark(db::TUnitWrites& AUnit, const std::string& AColumn,
                        const DateTime& AValue) {
  AUnit.Write("UPDATE tbQZNSonKontrol SET " + AColumn + " = :deger", {{"deger", AValue}});
}

}  // namespace nvq
