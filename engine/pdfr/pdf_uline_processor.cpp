/*
 * Decides which thin lines on a page underline text. set_text_xy grows the current text run or
 * starts a new one, checking the run that ends against the current line; set_points measures an
 * offered path and set_line makes it the current line, first painting any line still held.
 * process_line then drops a duplicate, records an underline, or holds the line's record in
 * undo_info until write_line paints it. is_underline answers from the recorded underlines, which
 * flush clears along with painting what is held. Zero in all three coordinates of the line or the
 * text means none is set.
 */
#include "pdfr/pdf_uline_processor.h"

#include <algorithm>
#include <cmath>

#include "tk/tk_trace.h"

pdf_uline_processor::pdf_uline_processor() { tk_trace(2, "pdf_uline_processor::ctor"); }

pdf_uline_processor::~pdf_uline_processor() = default;

bool pdf_uline_processor::set_points(int count, const device_point* points) {
    tk_trace(1, "pdf_uline_processor::set_points");
    // "top" is the largest y (lowest on the page), "bottom" the smallest.
    double left = 10000, right = 0, top = 0, bottom = 10000;
    for (int i = 0; i < count; ++i) {
        left = std::min(left, double(points[i].x));
        right = std::max(right, double(points[i].x));
        top = std::max(top, double(points[i].y));
        bottom = std::min(bottom, double(points[i].y));
    }
    tk_trace(1, "left=%f, top=%f, right=%f, bottom=%f", left, top, right, bottom);
    // A path 4 or more pixels tall is refused, and the caller draws it as usual.
    if (top - bottom < 4) {
        set_line(left, right, (top + bottom) / 2);
        return true;
    }
    return false;
}

void pdf_uline_processor::set_line(double a, double b, double y) {
    tk_trace(1, "pdf_uline_processor::set_line(%f,%f,%f)", a, b, y);
    // Any line still held is painted before its coordinates are replaced.
    write_line();
    line_xmin = std::min(a, b);
    line_xmax = std::max(a, b);
    line_y = y;
}

void pdf_uline_processor::process_line(std::unique_ptr<pdf_line_record> record) {
    tk_trace(1, "pdf_uline_processor::process_line");
    if (is_duplicated()) {
        tk_trace(1, "duplicated underline");
        return;  // record dropped unpainted
    }
    // The held record is painted by the next set_line or by flush unless a later text run claims
    // the line as an underline.
    if (!process_as_underline()) set_undo_info(std::move(record));
    // Clearing the run keeps the next line from claiming the same text.
    text_xmin = text_xmax = text_y = text_size = 0;
}

bool pdf_uline_processor::process_as_underline() {
    tk_trace(1, "pdf_uline_processor::process_as_underline");
    if (text_xmin == 0 && text_xmax == 0 && text_y == 0) {
        tk_trace(1, "Text coordiates are empty");
        return false;
    }
    if (line_xmin == 0 && line_xmax == 0 && line_y == 0) {
        tk_trace(1, "Line coordiates are empty");
        return false;
    }
    // Text at y 500 takes a line at 502 but not one at 503.
    if (line_y < text_y - 2.5 || line_y > text_y + 2.5) {
        tk_trace(1, "Line is out of Y-range:");
        tk_trace(1, ">>> ty=%f, ly=%f <<<", text_y, line_y);
        return false;
    }
    if (!line_lies_under_text()) {
        tk_trace(1, "Line is out of X-range:");
        tk_trace(1, ">>> tx=%f..%f, lx=%f..%f <<<", text_xmin, text_xmax, line_xmin, line_xmax);
        return false;
    }
    tk_trace(1, "GOT UNDERLINE");
    underlines.push_back({line_xmin, line_xmax, text_y});
    return true;
}

bool pdf_uline_processor::line_lies_under_text() const {
    const double overhang = kUnderlineOverhang * text_size;
    // The line must overlap the run and may stick out past either end by at most the overhang,
    // which grows with the font size.
    return line_xmax > text_xmin && line_xmin < text_xmax && line_xmin >= text_xmin - overhang &&
           line_xmax <= text_xmax + overhang;
}

bool pdf_uline_processor::continues_run(double x0, double x1, double y) const {
    // Text more than a pixel off the run's y starts a new run.
    if (std::fabs(text_y - y) >= 1) return false;
    const double m = std::min(x0, x1);
    // Abutting characters always continue; otherwise a gap (or overlap) of
    // up to kRunGap font sizes, as between words and kerned letters.
    if (std::fabs(m - text_xmax) < 0.1) return true;
    const double gap = kRunGap * text_size;
    return m <= text_xmax + gap && std::max(x0, x1) >= text_xmin - gap;
}

bool pdf_uline_processor::is_duplicated() const {
    tk_trace(1, "pdf_uline_processor::is_duplicated");
    tk_trace(1, "xmin=%f, xmax=%f, y=%f", line_xmin, line_xmax, line_y);
    if (line_xmin == 0 && line_xmax == 0 && line_y == 0) {
        tk_trace(1, "Line coordiates are empty");
        return false;
    }
    for (const auto& e : underlines) {
        tk_trace(1, "Compare with (%f,%f,%f)", e.xmin, e.xmax, e.y);
        // A second copy within 2.5 pixels in y and a pixel at each end counts as the same
        // underline.
        if (std::fabs(e.y - line_y) < 2.5 && std::fabs(e.xmin - line_xmin) < 1 &&
            std::fabs(e.xmax - line_xmax) < 1) {
            tk_trace(1, "Got duplicated underline!");
            return true;
        }
    }
    return false;
}

void pdf_uline_processor::set_text_xy(double x0, double x1, double y, double size) {
    tk_trace(1, "pdf_uline_processor::set_text_xy(%f,%f,%f,%f)", x0, x1, y, size);
    tk_trace(1, ">>> ty=%f, txmax=%f <<<", text_y, text_xmax);
    const double m = std::min(x0, x1), M = std::max(x0, x1);
    // A negative size counts by its magnitude; an infinite or NaN one becomes 0, leaving no gap
    // tolerance.
    size = std::isfinite(size) ? std::fabs(size) : 0;
    if (continues_run(x0, x1, y)) {
        tk_trace(1, "Merge with the previous text");
        text_xmin = std::min(text_xmin, m);
        text_xmax = std::max(text_xmax, M);
        text_size = std::max(text_size, size);
    } else {
        // A new run: the run that ends here may still claim the current line.
        if (process_as_underline()) set_undo_info(nullptr);
        // The line is forgotten, so the new run cannot claim it too.
        line_xmin = line_xmax = line_y = 0;
        text_xmin = m;
        text_xmax = M;
        text_y = y;
        text_size = size;
    }
}

void pdf_uline_processor::set_undo_info(std::unique_ptr<pdf_line_record> record) {
    tk_trace(1, "pdf_uline_processor::set_undo_info");
    undo_info = std::move(record);
}

void pdf_uline_processor::write_line() {
    tk_trace(1, "pdf_uline_processor::write_line");
    if (!undo_info) return;
    // Taken first: painting must not find it pending again.
    std::unique_ptr<pdf_line_record> line = std::move(undo_info);
    line->paint();
}

bool pdf_uline_processor::is_underline(double x, double y) const {
    tk_trace(1, "pdf_uline_processor::is_underline(%lg,%lg)", x, y);
    for (const auto& e : underlines) {
        tk_trace(1, "Try (%lg,%lg,%lg)", e.xmin, e.xmax, e.y);
        // A point matches when it lies within 0.1 of an underline's y and within its span widened
        // by 0.01 at each end.
        if (std::fabs(y - e.y) < 0.1 && e.xmin - 0.01 <= x && x <= e.xmax + 0.01) {
            tk_trace(1, "IT IS UNDERLINE");
            return true;
        }
    }
    return false;
}

void pdf_uline_processor::flush() {
    tk_trace(2, "pdf_uline_processor::flush");
    write_line();
    // The held line is painted and the recorded underlines forgotten, so nothing carries over to
    // what follows.
    underlines.clear();
}
