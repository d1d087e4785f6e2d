// An output device that takes the page's content and keeps nothing; pages
// interpreted into it still raise the library's diagnostics.
#pragma once

#include <OutputDev.h>

class plain_output_dev : public OutputDev {
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
};
