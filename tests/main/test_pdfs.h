// PDFs the engine-frame tests make for themselves.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "mini_pdf.h"

// `pages` pages, each saying "Page N" in Helvetica.
inline MiniPdf text_pdf(int pages) {
    MiniPdf pdf;
    int font = pdf.add_standard_font("Helvetica");
    for (int i = 1; i <= pages; ++i)
        pdf.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET",
                     "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    return pdf;
}

// Three pages; the second draws an image whose colour map cannot be built
// (a /Decode array too short for its RGB colour space).
inline MiniPdf bad_image_pdf() {
    MiniPdf pdf;
    int font = pdf.add_standard_font("Helvetica");
    int img = pdf.add_rgb_image(2, 2, std::string(12, '\x80'), "/Decode [0 1]");
    std::string res = "/Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << /Im1 " +
                      std::to_string(img) + " 0 R >>";
    pdf.add_page("BT /F1 24 Tf 72 700 Td (Page 1) Tj ET", res);
    pdf.add_page("q 100 0 0 100 72 500 cm /Im1 Do Q", res);
    pdf.add_page("BT /F1 24 Tf 72 700 Td (Page 3) Tj ET", res);
    return pdf;
}

// A one-page PDF whose trailer names an encryption dictionary `encrypt`.
inline std::string pdf_with_encrypt(const std::string& encrypt, bool with_id = true) {
    std::string s = text_pdf(1).build();
    const std::string key = " 0 R >>\nstartxref";
    size_t at = s.rfind(key);
    s.replace(
        at, key.size(),
        " 0 R /Encrypt " + encrypt +
            (with_id
                 ? " /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"
                 : "") +
            " >>\nstartxref");
    return s;
}

// Page 1 says "Page 1"; page 2 draws forms nested 9 deep, each drawing the
// next ten times: 10^10 fills, a page that does not end in any test's time.
inline MiniPdf endless_second_page_pdf() {
    MiniPdf pdf;
    int font = pdf.add_standard_font("Helvetica");
    std::string fills;
    for (int k = 0; k < 10; ++k) fills += "0 0 1 1 re f ";
    int form = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", fills);
    for (int depth = 1; depth < 9; ++depth) {
        std::string ten_calls;
        for (int i = 0; i < 10; ++i) ten_calls += "/X Do ";
        form = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << "
                              "/XObject << /X " + std::to_string(form) + " 0 R >> >>",
                              ten_calls);
    }
    pdf.add_page("BT /F1 24 Tf 72 700 Td (Page 1) Tj ET",
                 "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    pdf.add_page("/X Do", "/XObject << /X " + std::to_string(form) + " 0 R >>");
    return pdf;
}

// A PDF of the given objects (numbered from 1, object 1 the catalog) with a
// correct cross-reference table; `trailer` is added to the trailer.
inline std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer = "") {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}
