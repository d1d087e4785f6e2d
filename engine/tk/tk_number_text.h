// Numbers appended to text as printf writes them, without printf.
//
// The row writer formats several numbers for every row (sizes, spacings,
// positions, ids); glibc's printf spends more on that than the rest of the
// writer. These append exactly the characters printf's "%.<d>f", "%d" and
// "%06x" give, so output stays the same byte for byte: where a value is too
// close to a rounding tie to be sure of printf's rounding (or too large, or
// not finite), they ask snprintf instead. Nothing here throws, except
// std::bad_alloc from the string.
#pragma once

#include <string>

// printf("%.*f", decimals, v) appended to `out`; decimals 0 to 9.
void tk_append_fixed(std::string& out, double v, int decimals);
// printf("%d", v) appended to `out`.
void tk_append_int(std::string& out, long long v);
// printf("%06x", v) appended to `out`.
void tk_append_hex6(std::string& out, unsigned v);
