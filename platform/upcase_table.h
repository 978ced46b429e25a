// The uppercase form of each UTF-16 code unit of the Basic Multilingual Plane, as the Windows file
// systems fold letter case: a small letter to its capital, one unit to one unit. A unit that is
// not the small form of its capital ("ı", "ſ", "ς", "µ", the title-case letters) stays itself, as
// do surrogates, characters outside the plane and letters whose capital is two ("ß").
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Units first, first + step, ... up to last map to unit + delta.
struct UpcaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::uint8_t step;
  std::int32_t delta;
};

extern const UpcaseRun kUpcaseRuns[];
extern const std::size_t kUpcaseRunCount;

}  // namespace platform
