// The report's word on the user's files that a restore moved aside into "Kept by Trovane ..."
// folders inside the managed folder: they stay there until the user takes them.
#pragma once

class Trovane;

namespace analysis {

// Adds "" and "[*] Files of yours kept aside by an earlier update: <folder>" for each such folder
// in C:\ffmpeg, nothing when there is none. Only reads.
void report_kept_aside(Trovane& app);

}  // namespace analysis
