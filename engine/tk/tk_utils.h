// Small string helpers and the running program's own file and folder.
#pragma once

#include <string>
#include <vector>

// Separator characters: blank, tab, <, >, :, ;, ., comma, double quote.
// Trimming uses entry 0, page lists split at entry 7.
extern const char tk_separators[9];

// Copies without leading / trailing blanks (code 32 only; tabs stay).
std::string tk_ltrim(const std::string& text);
std::string tk_rtrim(const std::string& text);
std::string tk_trim(const std::string& text);

// Every occurrence of `sep` ends a piece: n separators give n + 1 pieces,
// empty ones included; an empty text gives no pieces.
std::vector<std::string> tk_split(const std::string& text, char sep);

// Absolute path of the running executable; the folder holding it, with a
// trailing '/'. Throw tk_mail_assertion when the path cannot be read.
std::string tk_program_path();
std::string tk_program_folder();
