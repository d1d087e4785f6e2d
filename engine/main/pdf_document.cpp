#include "pdf_document.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <optional>
#include <vector>

#include "tk_exception.h"
#include "tk_trace.h"

const char* const pdf_cannot_read_message =
    "The program cannot read PDF document. It might be corrupted or\n"
    "does not comply with Adobe PDF format.";

namespace {

bool bad_image = false;
// Poppler explains why a document failed only through diagnostics; keep the
// ones printed while a document is being opened.
bool recording = false;
std::vector<std::string> recorded;

void discard_diagnostic(ErrorCategory, Goffset, const char* msg) {
    if (!msg) return;
    std::string text(msg);
    if (text.find("Bad image parameters") != std::string::npos) bad_image = true;
    if (recording) recorded.push_back(std::move(text));
}

[[noreturn]] void fail(const std::string& trace_line, const char* message) {
    tk_trace(2, "%s", trace_line.c_str());
    throw tk_exception(message, 1);
}

// Why Poppler refused an encrypted document: a security handler it cannot
// use, or simply a password that does not fit.
[[noreturn]] void fail_encrypted() {
    for (const std::string& m : recorded) {
        if (m.find("Weird encryption info") != std::string::npos)
            fail("Weird encryption info", pdf_cannot_read_message);
        if (m.find("Unsupported version/revision") != std::string::npos)
            fail(m, pdf_cannot_read_message);
        const std::string find = "Couldn't find the '";
        if (size_t at = m.find(find); at != std::string::npos) {
            size_t from = at + find.size();
            size_t to = m.find('\'', from);
            fail("Unknown security handler '" + m.substr(from, to == std::string::npos ? std::string::npos : to - from) + "'",
                 pdf_cannot_read_message);
        }
        if (m.find("'Filter' entry in encryption dictionary") != std::string::npos)
            fail("Unknown security handler '?\?\?'", pdf_cannot_read_message);
    }
    fail("Incorrect password", "Incorrect password");
}

}  // namespace

void install_pdf_error_callback() { setErrorCallback(&discard_diagnostic); }

void pdf_reset_bad_image() { bad_image = false; }
bool pdf_bad_image_seen() { return bad_image; }

std::unique_ptr<PDFDoc> open_pdf_document(const std::string& path, const std::string& password) {
    install_pdf_error_callback();
    std::optional<GooString> owner, user;
    if (!password.empty()) {
        owner.emplace(password);
        user.emplace(password);
    }
    recorded.clear();
    recording = true;
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), owner, user);
    recording = false;
    if (doc->isOk()) {
        recorded.clear();
        return doc;
    }
    const int code = doc->getErrorCode();
    doc.reset();
    switch (code) {
    case errEncrypted:
        fail_encrypted();
    case errBadCatalog:
        fail("Couldn't read page catalog", pdf_cannot_read_message);
    case errDamaged:
        fail("Couldn't read xref table", pdf_cannot_read_message);
    default:
        // Includes a file that can no longer be opened after the start-up
        // check found it readable.
        fail("Couldn't open PDF file", pdf_cannot_read_message);
    }
}
