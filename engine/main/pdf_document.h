// Opening PDF documents through Poppler, and Poppler's diagnostics.
#pragma once

#include <memory>
#include <string>

class PDFDoc;

// The message for every document the library cannot read.
extern const char* const pdf_cannot_read_message;

// Opens `path`; a non-empty password is given as both owner and user
// password. Raises level-1 tk_exception "Incorrect password" or
// pdf_cannot_read_message (with the matching trace line) when the document
// cannot be used. Needs globalParams.
std::unique_ptr<PDFDoc> open_pdf_document(const std::string& path, const std::string& password);

// Routes Poppler's diagnostics into a sink that discards them after noting
// the few that matter (see pdf_bad_image_seen). Idempotent.
void install_pdf_error_callback();

// "Bad image parameters" seen since the last reset. The driver resets
// before each page and checks after it.
void pdf_reset_bad_image();
bool pdf_bad_image_seen();
