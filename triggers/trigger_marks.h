// The marks the triggers keep between runs: the last-check row of tbQZNSonKontrol, and the
// program's own named marks in tbQZNIsaretler (one date-time per name). Marks are written as
// writes of a unit of work, so that a mark commits together with the work it stands for.
#pragma once

#include <optional>
#include <string>

#include "db/connection.h"
#include "db/unit_of_work.h"

namespace nvq {

// Names of the program's own marks.
inline constexpr const char* kAlisverisTekrarIsareti = "alisveris_tekrar";

// The value of the named mark; nullopt when it was never written or holds NULL.
std::optional<DateTime> ReadProgramMark(db::Connection& AConnection, const std::string& AName);
// Adds to AUnit the writes that set the named mark to AValue (NULL for nullopt).
void WriteProgramMark(db::TUnitWrites& AUnit, const std::string& AName,
                      const std::optional<DateTime>& AValue);

// Adds to AUnit the write that moves one column of tbQZNSonKontrol forward to AValue; a mark
// already at or past AValue (written under a clock that was ahead) stays where it is.
void AdvanceLastCheckMark(db::TUnitWrites& AUnit, const std::string& AColumn,
                          const DateTime& AValue);

// Adds to AUnit the write of one column of tbQZNSonKontrol. The table holds one row; the mark
// is written to every row so that whichever row the server returns first carries it.
void WriteLastCheckMark(db::TUnitWrites& AUnit, const std::string& AColumn,
                        const DateTime& AValue);

}  // namespace nvq
