// Creating the program's mark table.
#include "dispatcher/run_marks.h"

#include "dispatcher/program_schema.h"

namespace nvq {

void EnsureProgramTables(db::Connection& AConnection) { EnsureProgramSchema(AConnection); }

}  // namespace nvq
