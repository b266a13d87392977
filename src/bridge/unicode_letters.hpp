// Which characters Unicode counts as letters or numbers, from a table built into the program, so
// that the answer is the same on every platform.
#pragma once

namespace kq::bridge {

// Whether the code point (U+0080 or above) has the Alphabetic property (letters, letter numbers
// and the marks that are part of letters, as the vowel signs of Indic scripts) or a Number
// category (Nd, Nl, No), as of Unicode 14.0.
bool is_letter_or_number(char32_t c);

}  // namespace kq::bridge
