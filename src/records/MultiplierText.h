#pragma once
// A multiplier as text: what the message file, the editor's Multiplier field
// and the print text show. The text does not depend on the user's locale.

#include <string>

namespace rvf {

// printf's "%lg" whenever that text reads back to the same double, so that
// files whose multipliers fit six significant digits are written as they
// always were; otherwise the fewest significant digits (up to 17) that read
// back to it, so that nothing the user typed is lost on a save.
std::string formatMultiplier(double value);

} // namespace rvf
