// The engine's program entry and its command line.
#pragma once

#include <string>

// Option texts as the command line left them (last value wins).
extern std::string cmd_source_text;
extern std::string cmd_dest_text;
extern std::string cmd_password_text;
extern bool cmd_atomic;         // --atomic (atomic_destination.h)
extern bool cmd_skip_existing;  // --skip_existing

// Acts on every option in order; true when every argument was an option.
// "--help" ends the process with the usage text; a bad "--pages=" raises
// level-1 tk_exception "Invalid page range". Needs the pdf2html_convertor.
bool parse_cmd_line(int argc, char** argv);

// The usage text (without the final newline exit_with_message adds).
std::string usage_text();

// main(): checks the command line and runs one conversion; returns the exit
// status (0, or 255 after a standard exception in the conversion). Start-up
// failures end the process with status 255 and a message on standard error.
// Every end passes through run_ends (run_end.h): the --report line, and the
// --atomic partial folder given up unless the run succeeded.
int halvane_main(int argc, char** argv);
