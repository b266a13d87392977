// Numbers as text, the same on every system the program builds for.
#pragma once

#include <string>

namespace kq {

// The shortest text that reads back as `value`, as std::to_chars(first, last, value) writes it:
// fixed or scientific notation, whichever is shorter (fixed on a tie), the exponent with at least
// two digits, a whole number in fixed notation with all its digits; "inf", "-inf", "nan" or
// "-nan" for what is not finite. Apple's C++ library has no floating-point std::to_chars before
// macOS 13.3, so the digits come from Boost.JSON's serializer, which writes the shortest
// round-trip digits (Ryu) on every system.
std::string shortest_text(double value);

}  // namespace kq
