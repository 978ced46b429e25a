// Announcing a change of the environment to running programs.
#include <exception>

#include "app/trovane.h"

// An exception from the broadcast ends as a warning, so the caller's work goes on without it.
void Trovane::_broadcast_env_change() {
  try {
    // The flag gives up on hung windows; the timeout bounds the wait for each of the others.
    system_.broadcast.send_message_timeout(HWND_BROADCAST, WM_SETTINGCHANGE, 0, "Environment",
                                           SMTO_ABORTIFHUNG, BROADCAST_TIMEOUT);
  } catch (const platform::Error& e) {
    _warn(std::string("Could not broadcast environment change: ") + e.what());
  } catch (const std::exception& e) {
    _warn(std::string("Unexpected error broadcasting environment change: ") + e.what());
  } catch (...) {
    _warn("Unexpected error broadcasting environment change: unknown error");
  }
}
