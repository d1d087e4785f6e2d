// Underline detection. Thin paths offered by the drawing device are held back
// until it is known whether they underline the text reported just before
// them; underlines are recorded (and never painted), other thin lines are
// painted late, at the next thin line or at the end of the page.
//
// Coordinates are device pixels of the page picture (100 dpi, origin top-left,
// y down). Nothing here throws except the single-instance checks of
// tk_singleton (tk_mail_assertion).
#pragma once

#include <memory>
#include <vector>

#include "BmpProc.h"
#include "tk_singleton.h"

// A device point, whole pixels.
using XPoint = CBmpPoint;

// Fill rules: none for strokes, else as the canvas takes them.
enum { FILL_RULE_NONE = 0, FILL_RULE_ALTERNATE = ALTERNATE, FILL_RULE_WINDING = WINDING };

// A thin line held back by the detector: what it takes to paint it later.
struct pdf_line_record {
    unsigned colour = 0;            // canvas colour 0x00BBGGRR
    std::vector<XPoint> points;     // owned copy of the polygon/polyline
    int fill_rule = FILL_RULE_NONE; // none for a stroke
    int width = 1;                  // pen width, pixels
    bool dashed = false;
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
    bool set_points(int count, const XPoint* points);
    // Drawing device, right after set_points said yes. Takes the record
    // over; null while drawing is switched off.
    void process_line(std::unique_ptr<pdf_line_record> record);

    // Text collection, for every character: x, x + advance, baseline y.
    void set_text_xy(double x0, double x1, double y);

    // HTML writer: is the character whose right edge less 0.5 is x on the
    // baseline y underlined?
    bool is_underline(double x, double y) const;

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

    std::unique_ptr<pdf_line_record> undo_info;
    std::vector<pdf_underline_entry> underlines;
    double text_xmin = 0, text_xmax = 0, text_y = 0;
    double line_xmin = 0, line_xmax = 0, line_y = 0;
};
