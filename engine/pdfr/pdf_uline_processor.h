// Underline detection. Thin paths offered by the drawing device are held back
// until it is known whether they underline the text reported just before
// them; underlines are recorded (and never painted), other thin lines are
// painted late, at the next thin line or at the end of the page.
//
// A thin line underlines the text run reported last when its middle is within
// 2.5 pixels of the run's baseline and it lies under the run: it overlaps the
// run and reaches past neither end by more than kUnderlineOverhang of the
// run's font size (about one space). Table rules, signature lines and form
// fields that merely pass under text stay in the picture. A run is the text on
// one baseline whose characters follow each other with gaps of at most
// kRunGap of the font size, so that word gaps and kerning do not split an
// underlined phrase.
//
// Coordinates are device pixels of the page picture (100 dpi, origin top-left,
// y down). Nothing here throws except the single-instance checks of
// tk_singleton (tk_mail_assertion).
#pragma once

#include <memory>
#include <vector>

#include "pdfr/device_path.h"
#include "tk/tk_singleton.h"

// A thin line held back by the detector: paints it later, as it was drawn,
// into the page picture (the drawing device makes these).
struct pdf_line_record {
    virtual ~pdf_line_record() = default;
    virtual void paint() = 0;
};

// A found underline: the line's horizontal extent and the baseline of the
// text it underlines.
struct pdf_underline_entry {
    double xmin;
    double xmax;
    double y;
};

class pdf_uline_processor : public tk_singleton<pdf_uline_processor> {
public:
    pdf_uline_processor();
    ~pdf_uline_processor();

    // Drawing device: does this converted path qualify as a possible
    // underline (less than 4 pixels high)? When yes the line extent is
    // already taken (and the previous pending line painted).
    bool set_points(int count, const device_point* points);
    // Drawing device, right after set_points said yes. Takes the record
    // over; null while drawing is switched off.
    void process_line(std::unique_ptr<pdf_line_record> record);

    // Text collection, for every character: x, x + advance, baseline y and
    // the font size (all pixels).
    void set_text_xy(double x0, double x1, double y, double size);

    // How far an underline may reach past either end of its run, and the
    // widest gap between characters of one run, both in font sizes.
    static constexpr double kUnderlineOverhang = 0.35;
    static constexpr double kRunGap = 1.0;

    // HTML writer: is the character whose right edge less 0.5 is x on the
    // baseline y underlined?
    bool is_underline(double x, double y) const;

    // End of the page's drawing: paints the pending line, if any.
    void paint_pending() { write_line(); }
    // End of page, after the page's HTML: paints the pending line and
    // forgets the page's underlines.
    void flush();

    // Inspection (tests and diagnostics).
    const std::vector<pdf_underline_entry>& get_underlines() const { return underlines; }
    bool has_pending_line() const { return undo_info != nullptr; }

private:
    void set_line(double a, double b, double y);
    void write_line();
    void set_undo_info(std::unique_ptr<pdf_line_record> record);
    bool is_duplicated() const;
    bool process_as_underline();
    bool line_lies_under_text() const;
    bool continues_run(double x0, double x1, double y) const;

    std::unique_ptr<pdf_line_record> undo_info;
    std::vector<pdf_underline_entry> underlines;
    double text_xmin = 0, text_xmax = 0, text_y = 0;
    double text_size = 0;  // largest font size of the run
    double line_xmin = 0, line_xmax = 0, line_y = 0;
};
