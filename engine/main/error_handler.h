// Reporting of toolkit exceptions caught during a conversion, and the exit
// path of start-up failures.
#pragma once

#include <string>

#include "tk/tk_error_converter.h"
#include "tk/tk_exception.h"
#include "tk/tk_singleton.h"

class error_handler : public tk_singleton<error_handler> {
public:
    error_handler();
    ~error_handler();

    // Level 2: "Internal error:" and the text on standard output, exit -1.
    // Otherwise "Error:" and the text (line feeds made blanks) on standard
    // output; level 1 then exits -1, level 0 returns.
    void handle(const tk_exception& e);

private:
    tk_error_converter converter_;
};

// How the engine ends the process: std::exit unless replaced. An in-process
// caller (the fuzzing target) puts a function here that throws instead, so
// that a failed conversion returns to it; the function must not return.
extern void (*process_exit)(int status);

// Traces the text, writes it and a newline to standard error and exits
// with status -1.
[[noreturn]] void exit_with_message(const std::string& text);
