// Table from error code to message text. The engine registers nothing, so
// every lookup misses and the exception's own text is reported.
#pragma once

#include <map>
#include <string>

class tk_error_converter {
public:
    tk_error_converter();
    void add(int code, const std::string& text) { table_[code] = text; }
    // The registered text, or "" when the code is not registered.
    std::string convert(int code) const;

private:
    std::map<int, std::string> table_;
};
