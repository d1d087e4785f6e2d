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
// cannot be used, which includes a page tree in which no page can be found
// (an empty page tree, /Kids [], is a document of no pages). Encryption that
// covers embedded files only opens like none. Needs globalParams.
std::unique_ptr<PDFDoc> open_pdf_document(const std::string& path, const std::string& password);

// Routes Poppler's diagnostics into a sink that discards them after noting
// the few that matter (see pdf_image_fault_watch). Idempotent.
void install_pdf_error_callback();

// Whether an image XObject the page uses (directly or through its forms) has
// a colour map Poppler cannot build from its colour space and bits per
// component: of Poppler's "Bad image parameters" diagnostics, the one that
// makes a page unreadable. Inline images are not looked at.
bool pdf_page_has_bad_colour_map(PDFDoc& doc, int page_number);

// Notes, while it exists, whether Poppler said "Bad image parameters"; the
// driver keeps one around each page. Poppler's diagnostic callback carries
// no pointer of ours, so the watcher in use is reached through one slot in
// pdf_document.cpp: at most one exists at a time (a second one is a
// tk_mail_assertion).
// Where Poppler's diagnostics arrive (the callback installed above).
void note_pdf_diagnostic(const char* message);

class pdf_image_fault_watch {
public:
    pdf_image_fault_watch();
    ~pdf_image_fault_watch();
    pdf_image_fault_watch(const pdf_image_fault_watch&) = delete;
    pdf_image_fault_watch& operator=(const pdf_image_fault_watch&) = delete;

    bool bad_image_seen() const { return bad_image_seen_; }

private:
    friend void note_pdf_diagnostic(const char* message);
    bool bad_image_seen_ = false;
};
