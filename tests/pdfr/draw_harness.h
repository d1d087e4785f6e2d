// Test harness for the drawing device: writes a one-page PDF made of a
// content stream, interprets it straight into a page_picture_device and
// reads the finished picture's pixels (px reads the device that drew last).
// Pages are 72 x 72 points (100 x 100 pixels); content that starts with
// kPixelSpace draws in device pixels with y up.
#pragma once

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "pdfr/page_picture_device.h"
#include "mini_pdf.h"
#include "test_files.h"
#include "poppler_setup.h"
#include "pdfr/pdf_uline_processor.h"

// One user unit = one device pixel; y still grows upwards (device y = 100 - y).
inline const char* kPixelSpace = "0.72 0 0 0.72 0 0 cm\n";

// A scratch folder per test, removed afterwards.
using ScratchDir = test_support::temp_folder;

// The device that drew last; px reads its picture.
inline page_picture_device* last_drawn = nullptr;

// Interprets every page of `pdfPath` into `dev` (page after page; the
// picture holds the last one).
inline bool run_device(page_picture_device& dev, const std::string& pdfPath, int page = 0) {
    test_support::ensure_global_params();
    PDFDoc doc(std::make_unique<GooString>(pdfPath));
    if (!doc.isOk()) return false;
    dev.start_document(&doc);
    last_drawn = &dev;
    const int first = page ? page : 1, last = page ? page : doc.getNumPages();
    for (int p = first; p <= last; ++p) doc.displayPage(&dev, p, 100, 100, 0, true, false, false);
    return true;
}

// Adds a page of 72 x 72 points (100 x 100 pixels) to `pdf`.
inline MiniPdf::Page& add_square_page(MiniPdf& pdf, const std::string& content,
                                      const std::string& resources = "") {
    auto& page = pdf.add_page(content, resources);
    page.width = page.height = 72;
    return page;
}

// Writes `pdf` to the file `name` in `dir`; returns its path.
inline std::string write_pdf(const MiniPdf& pdf, const ScratchDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    pdf.write(path);
    return path;
}

// Builds a one-page PDF from `content` and `resources` and draws it.
inline bool draw_page(page_picture_device& dev, const ScratchDir& dir, const std::string& content,
                      const std::string& resources = "", MiniPdf* pdf = nullptr) {
    MiniPdf local;
    MiniPdf& p = pdf ? *pdf : local;
    add_square_page(p, content, resources);
    return run_device(dev, write_pdf(p, dir, "page.pdf"));
}

// A drawing device with its scratch folder and fixture: draw() builds the
// 100 x 100 pixel page from content written in kPixelSpace.
struct PixelPage {
    ScratchDir dir;
    page_picture_device dev;
    MiniPdf pdf;
    bool draw(const std::string& content, const std::string& resources = "") {
        return draw_page(dev, dir, std::string(kPixelSpace) + content, resources, &pdf);
    }
};

// Page resources naming image object `obj` /Im1, or font object `obj` /F1.
inline std::string image_resources(int obj) {
    return "/XObject << /Im1 " + std::to_string(obj) + " 0 R >>";
}
inline std::string font_resources(int obj) {
    return "/Font << /F1 " + std::to_string(obj) + " 0 R >>";
}

// Draws a one-page PDF whose `content` may use Helvetica as /F1.
inline bool draw_helvetica_page(page_picture_device& dev, const ScratchDir& dir, const std::string& content) {
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Helvetica");
    return draw_page(dev, dir, content, font_resources(font), &pdf);
}

// Pixel (x, y) of the last picture as 0x00BBGGRR.
inline uint32_t px(int x, int y) { return last_drawn ? last_drawn->pixel(x, y) : 0xFFFFFF; }

// Counts pixels in [x0,x1) x [y0,y1) that are not white.
inline int inked(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (px(x, y) != 0xFFFFFF) ++n;
    return n;
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

// Channel-wise closeness of two 0x00BBGGRR colours: anti-aliasing,
// resampling and JPEG may blur the edges a little.
inline bool near(uint32_t a, uint32_t b, int tol = 24) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
    return true;
}

// Stands in for text collection: reports every glyph to the underline
// detector (device x, x + advance, baseline y, size) like the HTML page device's
// text side does, and passes only vertical glyphs on to the drawing device.
class TextReportingDev : public page_picture_device {
public:
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double ox, double oy,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override {
        const double* m = state->getCTM();
        const double ddx = dx * m[0] + dy * m[2], ddy = dx * m[1] + dy * m[3];
        if (std::fabs(ddx) <= 1 && std::fabs(ddy) >= 1) {
            page_picture_device::drawChar(state, x, y, dx, dy, ox, oy, code, nBytes, u, uLen);
            return;
        }
        double tx, ty;
        state->transform(x, y, &tx, &ty);
        if (pdf_uline_processor::exists())
            pdf_uline_processor::instance().set_text_xy(tx, tx + ddx, ty,
                                                        state->getTransformedFontSize());
    }
};

// Restores the process-wide switches after a test that changes them.
struct SwitchGuard {
    bool g, p;
    SwitchGuard();
    ~SwitchGuard();
};
