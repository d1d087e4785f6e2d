// Ranges of Unicode code points, as the character classes of the text
// model (right-to-left letters, marks of shaped scripts) are written.
#pragma once

// Whether `c` lies in from..to, both included.
inline bool in_range(char32_t c, char32_t from, char32_t to) { return c >= from && c <= to; }
