/*
 * Builds the exception texts. An empty text becomes "Unknown exception", tk_exception_ex takes the
 * system's text for errno, and tk_mail_assertion hex-encodes its file name and line.
 */
#include "tk/tk_exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tk/tk_trace.h"

namespace {
const char* const kUnknown = "Unknown exception";
}

tk_exception::tk_exception(int level) : message_(kUnknown), level_(level) {}

tk_exception::tk_exception(const std::string& text, int level)
    : message_(text.empty() ? kUnknown : text), level_(level) {}

tk_exception_ex::tk_exception_ex() : tk_exception(1) {
    code_ = errno;
    tk_trace(2, "tk_exception_ex::ctor");
    // An errno of 0 keeps the default text, as does a null or empty strerror result.
    const char* text = code_ ? std::strerror(code_) : nullptr;
    if (text && *text) {
        message_ = text;
        tk_trace(2, "GetLastError: %s", text);
    }
}

tk_mail_assertion::tk_mail_assertion(const char* file, int line) : tk_exception(2) {
    tk_trace(2, "tk_mail_assertion::ctor(%s)", file);
    char where[512];
    std::snprintf(where, sizeof where, "%s\\%d", file, line);
    std::string code;
    // Each byte becomes two hex digits: "a\7" gives 615c37.
    for (const char* p = where; *p; ++p) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*p));
        code += hex;
    }
    message_ = "Internal error: \ncode=" + code;
}
