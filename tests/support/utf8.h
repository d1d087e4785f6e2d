// UTF-8 encoding of code points (up to U+10FFFF), as the engine writes it.
#pragma once

#include <string>

#include "tk/tk_utf8.h"

namespace test_support {

inline void append_utf8(std::string& out, unsigned cp) { tk_append_utf8(out, cp); }

}  // namespace test_support
