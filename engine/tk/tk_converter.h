// Base of converters: a run that another thread could wait for through the
// done flag. The engine overrides run and calls nothing else.
#pragma once

#include <string>

class tk_converter {
public:
    virtual ~tk_converter() = default;
    virtual void run() {
        while (!finished()) wait_step();
        complete();
    }
    virtual bool finished() const { return false; }
    virtual void wait_step();
    virtual void complete() {}
    virtual void set_option(bool on) { option_ = on; }

    bool done = false;
    std::string source_path;
    std::string dest_path;

protected:
    bool option_ = false;
};
