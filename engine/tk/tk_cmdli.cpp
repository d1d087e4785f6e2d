/*
 * Classifies argv one entry at a time: the constructor and next each classify the argument under
 * the cursor. A match sets option_id and option_value; a plain argument is stored in positional,
 * and its option_value is the whole argument.
 */
#include "tk/tk_cmdli.h"

#include <cstring>

#include "tk/tk_exception.h"

tk_cmdli::tk_cmdli(int argc, char** argv, const tk_cmdli_option* options)
    : options_(options), cursor_(argv + 1), remaining(argc - 1) {
    if (has_more()) classify();
}

void tk_cmdli::next() {
    TK_ASSERT(has_more());
    ++cursor_;
    --remaining;
    if (has_more()) classify();
}

void tk_cmdli::classify() {
    const char* arg = *cursor_;
    const tk_cmdli_option* o = options_;
    // The sentinel's empty prefix matches anything, so the walk always stops.
    while (std::strncmp(arg, o->prefix, std::strlen(o->prefix)) != 0) ++o;
    size_t len = std::strlen(o->prefix);
    option_value = arg + len;
    if (len) {
        option_id = o->id;
        return;
    }
    option_id = -1;
    // More than max_positional plain arguments raise tk_mail_assertion.
    TK_ASSERT(positional_count < max_positional);
    positional[positional_count++] = arg;
}
