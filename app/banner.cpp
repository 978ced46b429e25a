/*
 * Frames a report title with rules of fixed width, whatever the title's length.
 */
#include "app/banner.h"

#include <string>

#include "app/trovane.h"

void log_banner(Trovane& app, std::string_view title) {
  const std::string rule(50, '=');
  app._log("");
  app._log(rule);
  app._log("  " + std::string(title));
  app._log(rule);
  app._log("");
}
