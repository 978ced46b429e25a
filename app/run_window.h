// The tool's window over a machine, from start to close: what main runs once Qt is up.
#pragma once

#include <functional>

#include "platform/system.h"

class QtWindow;
class Trovane;

// Creates the window and the application object over `system`, shows the window and runs the
// event loop until the window is closed, then gives the exit code. If it was closed while a
// worker runs, the process ends at once instead: nobody waits for the worker, and nothing that
// the worker may still use is destroyed under it. `started` runs once both exist, before the
// loop (benchmarks and tests hook in there). A QApplication must exist.
int run_window(platform::System system,
               const std::function<void(Trovane&, QtWindow&)>& started = {});
