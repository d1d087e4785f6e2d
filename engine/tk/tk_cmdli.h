// Command-line scanner: walks argv[1..] and classifies each argument by the
// first option whose prefix starts it (case-sensitive, table order decides).
#pragma once

struct tk_cmdli_option {
    int id;
    const char* prefix;  // the table ends with an entry whose prefix is ""
};

class tk_cmdli {
public:
    static constexpr int max_positional = 20;

    tk_cmdli(int argc, char** argv, const tk_cmdli_option* options);
    virtual ~tk_cmdli() = default;

    // Moves to the next argument; tk_mail_assertion when none is left.
    virtual void next();
    virtual bool has_more() const { return remaining > 0; }

    const char* option_value = nullptr;  // the current argument after the prefix
    int option_id = -1;                  // matched option, -1 for a plain argument
    const char* positional[max_positional] = {};
    int positional_count = 0;

private:
    void classify();

    const tk_cmdli_option* options_;
    char** cursor_;
    int remaining;
};
