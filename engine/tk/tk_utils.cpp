/*
 * Trims blanks, splits text at a character, and finds the running program's path through
 * /proc/self/exe.
 */
#include "tk/tk_utils.h"

#include <unistd.h>

#include <climits>

#include "tk/tk_exception.h"
#include "tk/tk_fname.h"
#include "tk/tk_trace.h"

const char tk_separators[9] = {' ', '\t', '<', '>', ':', ';', '.', ',', '"'};

std::string tk_ltrim(const std::string& text) {
    tk_trace(1, "tk_ltrim(%s)", text.c_str());
    // Only entry 0, the blank, is trimmed; a text of blanks alone becomes empty.
    size_t i = text.find_first_not_of(tk_separators[0]);
    return i == std::string::npos ? std::string() : text.substr(i);
}

std::string tk_rtrim(const std::string& text) {
    tk_trace(1, "tk_rtrim(%s)", text.c_str());
    size_t i = text.find_last_not_of(tk_separators[0]);
    return i == std::string::npos ? std::string() : text.substr(0, i + 1);
}

std::string tk_trim(const std::string& text) { return tk_ltrim(tk_rtrim(text)); }

std::vector<std::string> tk_split(const std::string& text, char sep) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            // A trailing separator yields a trailing empty piece: "a,,b," split at ',' gives "a",
            // "", "b", "".
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string tk_program_path() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the length it returns.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    TK_ASSERT(n > 0);
    return std::string(buf, static_cast<size_t>(n));
}

// The folder part keeps its trailing '/', as tk_fname stores it.
std::string tk_program_folder() { return tk_fname(tk_program_path()).folder_path(); }
