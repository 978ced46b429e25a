// The five lines that open every report in the log.
#pragma once

#include <string_view>

class Trovane;

// Logs an empty line, a rule of 50 "=", `title` indented two spaces, the rule again and an empty
// line, one _log call each.
void log_banner(Trovane& app, std::string_view title);
