// The toolkit's exception family. Levels: 0 report and carry on, 1 report and
// end the process, 2 internal error. Every engine failure travels as one of
// these; see error_handler for how each level is reported.
#pragma once

#include <exception>
#include <string>

class tk_exception : public std::exception {
public:
    explicit tk_exception(int level);
    tk_exception(const std::string& text, int level);
    ~tk_exception() override = default;

    const char* what() const noexcept override { return message_.c_str(); }
    int level() const { return level_; }
    int code() const { return code_; }

protected:
    std::string message_;  // never empty: "Unknown exception" stands for an empty text
    int code_ = 0;         // system error number for tk_exception_ex, else 0
    int level_ = 1;
};

// Level 1, carries errno at construction and the system's text for it.
class tk_exception_ex : public tk_exception {
public:
    tk_exception_ex();
};

// Level 2: a broken invariant, identified by source file name and line.
class tk_mail_assertion : public tk_exception {
public:
    tk_mail_assertion(const char* file, int line);
};

// Ends a conversion without any report.
class tk_final_exception : public tk_exception {
public:
    tk_final_exception() : tk_exception(0) {}
};

// Throws tk_mail_assertion naming this file and line when `cond` is false.
#define TK_ASSERT(cond)                                                \
    do {                                                               \
        if (!(cond)) throw tk_mail_assertion(__FILE_NAME__, __LINE__); \
    } while (0)
// Unconditional assertion failure.
#define TK_FAIL() throw tk_mail_assertion(__FILE_NAME__, __LINE__)
