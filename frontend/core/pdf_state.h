// The record behind one row of the file list.
#pragma once

#include <QString>

struct TPDFState {
    bool ready = false;  // opened and convertible; false for a "Skip" row
    QString password;    // password typed for the file, empty when none was asked
    bool done = false;   // a run has given the row its final status
    QString inputPath;   // what the engine converts: the decrypted copy or the PDF as added
    QString sourcePath;  // the PDF as added (empty in a "Skip" row)
    QString outputPath;  // destination folder; set by a run, cleared when it fails
    QString pageRange;   // empty means all pages
    int pageCount = 0;   // pages of the document, 0 when not known
    bool convertGraphics = true;  // "Convert PDF  &Graphics"
    bool convertDrawing = true;   // "Convert PDF Drawing"
    bool singleFile = false;      // "Convert PDF file into a single HTML file"
    bool ownFonts = true;         // "Use the document's own fonts"
};
