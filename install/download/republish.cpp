#include "install/download/republish.h"

#include <thread>

#include "app/trovane.h"

namespace install {

bool is_republish_status(long status) {
  return status == 404 || (status >= 500 && status <= 599);
}

std::string republish_line(std::chrono::milliseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  return "[*] The publisher is replacing the latest build; trying again in " +
         std::to_string(seconds) + " s...";
}

void wait_for_republish(Trovane& app) {
  app._log(republish_line(app.settings().republish_wait));
  std::this_thread::sleep_for(app.settings().republish_wait);
}

}  // namespace install
