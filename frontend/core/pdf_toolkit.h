// What the front end needs to know about a PDF before it lists it, and the
// decryption of protected files into an open copy (through qpdf).
#pragma once

#include <QString>
#include <optional>

namespace tobrin {

struct PdfInfo {
    qint64 fileSize = 0;  // from the file system, 64-bit
    int pageCount = 0;
    bool encrypted = false;
};

// Opens `path` read-only with `password` (empty: none). Nothing when the file
// does not open with it: wrong or missing password, unreadable or damaged.
std::optional<PdfInfo> OpenPdf(const QString& path, const QString& password);

// Writes an unencrypted copy of `source` to `target`. On failure no partial
// copy is left behind.
bool DecryptPdf(const QString& source, const QString& target, const QString& password);

}  // namespace tobrin
