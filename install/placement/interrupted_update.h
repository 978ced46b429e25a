// The step at the start of an install that mends what an update cut off in the middle (the
// process killed during placement) left in the target folder: its backup is put back first.
#pragma once

#include <string>

class Trovane;

namespace install {

// Looks in `target_dir` for the backup of a placement that did not finish. A placement that had
// not finished is undone: the entries it set aside go back, those it added go, and the lines
// say what came back; what stood in the way without being the cut-off run's own (the user's
// files) is moved into a folder of its own, and the lines name it. A backup that was only not
// deleted is deleted. Writes nothing when there is none. Gives false, after its failure line, when
// the earlier files could not be put back: the backup stays for the next attempt and the run must
// stop.
bool restore_interrupted_update(Trovane& app, const std::string& target_dir);

}  // namespace install
