// A tiny PDF writer for tests: pages made of a content stream and a resource
// dictionary, plus any extra objects a test needs (fonts, images, annotations).
// Object numbers are assigned in the order objects are added; the catalog and
// page tree are written last. The output is a valid PDF 1.4 file with a
// correct cross-reference table.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

class MiniPdf {
public:
    struct Page {
        double width = 612, height = 792;
        std::string content;      // content stream operators
        std::string resources;    // e.g. "/Font << /F1 4 0 R >>" (without << >>)
        std::vector<int> annots;  // object numbers of annotations
        std::string extra;        // extra entries of the page dictionary
        std::string media_box;    // written as it stands instead of [0 0 width height]
    };

    // Entries added to the catalog dictionary, e.g. "/StructTreeRoot 5 0 R".
    std::string catalog_extra;

    // Adds an object whose body is `body` (a dictionary, array, ...); returns its number.
    int add_object(const std::string& body) {
        objects_.push_back(body);
        return static_cast<int>(objects_.size());
    }

    // Adds a stream object; `dict_entries` are written inside << >> with /Length added.
    int add_stream(const std::string& dict_entries, const std::string& data) {
        return add_object("<< " + dict_entries + " /Length " + std::to_string(data.size()) +
                          " >>\nstream\n" + data + "\nendstream");
    }

    // A standard 14 font with WinAnsiEncoding, e.g. "Helvetica", "Times-Bold".
    int add_standard_font(const std::string& base_font) {
        return add_object("<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font +
                          " /Encoding /WinAnsiEncoding >>");
    }

    // An RGB image XObject of w x h pixels, `rgb` holding 3*w*h bytes, top row first.
    int add_rgb_image(int w, int h, const std::string& rgb, const std::string& extra = "") {
        return add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                              " /Height " + std::to_string(h) +
                              " /ColorSpace /DeviceRGB /BitsPerComponent 8 " + extra,
                          rgb);
    }

    // A URI link annotation over rect (PDF units, x1 y1 x2 y2).
    int add_uri_link(double x1, double y1, double x2, double y2, const std::string& uri) {
        char rect[128];
        std::snprintf(rect, sizeof rect, "[%g %g %g %g]", x1, y1, x2, y2);
        return add_object(std::string("<< /Type /Annot /Subtype /Link /Rect ") + rect +
                          " /Border [0 0 0] /A << /S /URI /URI (" + uri + ") >> >>");
    }

    Page& add_page(const std::string& content = "", const std::string& resources = "") {
        pages_.push_back(Page{});
        pages_.back().content = content;
        pages_.back().resources = resources;
        return pages_.back();
    }

    std::string build() const {
        std::vector<std::string> objs = objects_;
        const int first_page_obj = static_cast<int>(objs.size()) + 1;
        // Each page takes two objects: the page and its content stream.
        const int pages_obj = first_page_obj + 2 * static_cast<int>(pages_.size());
        const int catalog_obj = pages_obj + 1;
        std::string kids;
        for (size_t i = 0; i < pages_.size(); ++i) {
            const Page& p = pages_[i];
            int page_no = first_page_obj + 2 * static_cast<int>(i);
            char box[96];
            std::snprintf(box, sizeof box, "[0 0 %g %g]", p.width, p.height);
            const std::string media = p.media_box.empty() ? box : p.media_box;
            std::string annots;
            if (!p.annots.empty()) {
                annots = " /Annots [";
                for (int a : p.annots) annots += std::to_string(a) + " 0 R ";
                annots += "]";
            }
            objs.push_back("<< /Type /Page /Parent " + std::to_string(pages_obj) +
                           " 0 R /MediaBox " + media + " /Resources << " + p.resources +
                           " >> /Contents " + std::to_string(page_no + 1) + " 0 R" + annots + " " +
                           p.extra + " >>");
            objs.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" +
                           p.content + "\nendstream");
            kids += std::to_string(page_no) + " 0 R ";
        }
        objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                       std::to_string(pages_.size()) + " >>");
        objs.push_back("<< /Type /Catalog /Pages " + std::to_string(pages_obj) + " 0 R " +
                       (catalog_extra.empty() ? "" : catalog_extra + " ") + ">>");

        std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objs.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
        }
        size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t off : offsets) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root " +
               std::to_string(catalog_obj) + " 0 R >>\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
        return out;
    }

    void write(const std::string& path) const {
        std::ofstream f(path, std::ios::binary);
        f << build();
    }

private:
    std::vector<std::string> objects_;
    std::vector<Page> pages_;
};
