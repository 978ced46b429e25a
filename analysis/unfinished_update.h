// The report's word on an update that was cut off: its backup still holds the earlier files,
// which the next Install / Update puts back.
#pragma once

class Trovane;

namespace analysis {

// Adds "" and the line that says so when the managed folder holds the backup of a placement
// that did not finish. Only reads: the analysis never changes the folder.
void report_unfinished_update(Trovane& app);

}  // namespace analysis
