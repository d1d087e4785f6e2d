/*
 * Looks up a code's message, tracing both the lookup and its outcome.
 */
#include "tk/tk_error_converter.h"

#include "tk/tk_trace.h"

tk_error_converter::tk_error_converter() { tk_trace(2, "tk_error_converter::empty ctor"); }

std::string tk_error_converter::convert(int code) const {
    tk_trace(2, "tk_error_converter::convert(%d)", code);
    auto it = table_.find(code);
    if (it == table_.end()) {
        tk_trace(1, "Error message not found!");
        // An unregistered code gives an empty string, not an exception.
        return {};
    }
    tk_trace(1, "Error message has been found: %s", it->second.c_str());
    return it->second;
}
