// Numbers as the log shows them ("12.3 MB", "45%").
#pragma once

#include <string>

namespace install {

// `value` with `decimals` digits after the point, rounded to the nearest shown digit from its
// exact binary value (a tie goes to the even digit), as printf's "%.*f" does: 0.25 gives "0.2",
// 0.35 gives "0.3" (0.35 is stored a little below), 2.5 with no decimals gives "2".
std::string fixed(double value, int decimals);

}  // namespace install
