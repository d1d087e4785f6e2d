// Span styles. See span_style.h.
#include "html/span_style.h"

#include <cmath>

#include "fonts/font_handle.h"
#include "html/zoom_ids.h"
#include "tk/tk_number_text.h"

namespace {

// Declarations joined by ";", in the order added.
class declarations {
public:
    void add(const std::string& d) { next() += d; }
    // `name` then `v` with `decimals` decimals (as printf's %.*f) then `unit`.
    void add(const char* name, double v, int decimals, const char* unit) {
        tk_append_fixed(next() += name, v, decimals);
        text_ += unit;
    }
    void add_size(double size, int decimals) { add(" font-size:", size, decimals, "px"); }
    void add_colour(const span_style& s) {
        if (s.invisible)
            add(" color:transparent");
        else
            tk_append_hex6(next() += " color:#", static_cast<unsigned>(s.colour));
    }
    void add_weight(bool bold) { add(bold ? "font-weight:bold" : "font-weight:normal"); }
    void add_slant(bool italic) { add(italic ? "font-style:italic" : "font-style:normal"); }
    void add_family(const std::string& family) { add(" font-family:" + family); }
    const std::string& text() const { return text_; }

private:
    // The text, ended by the separator when a declaration is already there.
    std::string& next() {
        if (!text_.empty()) text_ += ';';
        return text_;
    }
    std::string text_;
};

// The declarations of `base` in full: weight, slant, family, size, colour.
declarations full_style(const span_style& base, double px, int size_decimals) {
    declarations d;
    if (base.face->bold()) d.add_weight(true);
    if (base.face->italic()) d.add_slant(true);
    if (!base.face->family().empty()) d.add_family(base.face->family());
    if (base.size != 0) d.add_size(base.size * px, size_decimals);
    d.add_colour(base);
    return d;
}

}  // namespace

bool span_style_builder::own_size(const span_style& base, const span_style& word) {
    return std::fabs(base.size - word.size) > 0.1;
}

std::string span_style_builder::attributes(double size, bool show_size,
                                           const std::string& decls) const {
    std::string tag = show_size ? zoom_span_size_id(size * px_) + " style=\"" : "style=\"";
    return tag + decls;
}

std::string span_style_builder::row_span(const span_style& base,
                                         std::optional<double> word_spacing) const {
    // Rows after rows in one style are the rule (a page of a thousand
    // one-word rows in one font): the last row's tag is kept and compared.
    struct last_span {
        std::string family;
        bool bold = false, italic = false, invisible = false;
        double size = 0, px = 0;
        int colour = 0, size_decimals = 0;
        std::optional<double> word_spacing;
        std::string tag;
        bool same(const span_style& b, double p, int decimals, std::optional<double> ws) const {
            return !tag.empty() && b.face->family() == family && b.face->bold() == bold &&
                   b.face->italic() == italic && b.invisible == invisible && b.size == size &&
                   p == px && b.colour == colour && decimals == size_decimals &&
                   ws == word_spacing;
        }
    };
    thread_local last_span last;
    if (last.same(base, px_, size_decimals_, word_spacing)) return last.tag;
    declarations d = full_style(base, px_, size_decimals_);
    if (word_spacing) d.add(" word-spacing:", *word_spacing, 2, "px");
    last = {base.face->family(), base.face->bold(), base.face->italic(), base.invisible,
            base.size, px_, base.colour, size_decimals_, word_spacing,
            "<span " + attributes(base.size, base.size != 0, d.text()) + "\">\n"};
    return last.tag;
}

std::string span_style_builder::column_span(const span_style& base) const {
    declarations d = full_style(base, px_, size_decimals_);
    if (base.letter_spacing != 0) d.add(" letter-spacing:", base.letter_spacing, 3, "em");
    d.add(" line-height:1");
    return "<span " + attributes(base.size, base.size != 0, d.text()) + "\">\n";
}

std::string span_style_builder::word_span(const span_style& base, const span_style& word) const {
    const font_handle& b = *base.face;
    const font_handle& w = *word.face;
    declarations d;
    if (b.bold() != w.bold()) d.add_weight(w.bold());
    if (b.italic() != w.italic()) d.add_slant(w.italic());
    if (w.family() != b.family()) d.add_family(w.family());
    const bool show_size = own_size(base, word);
    if (show_size) d.add_size(word.size * px_, size_decimals_);
    if (word.invisible != base.invisible || (!word.invisible && word.colour != base.colour))
        d.add_colour(word);
    if (word.letter_spacing != base.letter_spacing)
        d.add(" letter-spacing:", word.letter_spacing, 3, "em");
    if (d.text().empty()) return {};
    return "<span " + attributes(word.size, show_size, d.text()) + "\">";
}

std::string span_style_builder::run_span(double word_spacing) const {
    std::string tag = "<span style=\"word-spacing:";
    tk_append_fixed(tag, word_spacing, 2);
    return tag + "px\">";
}

std::string span_style_builder::shifted(const char* tag, double shift, double em,
                                        double pull_back) const {
    declarations d;
    // Moved relative to its place on the baseline, the word leaves the line
    // box as it is: the row's baseline stays where its top puts it.
    d.add("font-size:100%");
    d.add("vertical-align:baseline");
    d.add("position:relative");
    // Page pixels `value` as `name` in ems of the tag's size (in HTML
    // pixels without one); a value written as zero is left out.
    const auto offset = [&](const char* name, double value) {
        const double html = value * px_;
        if (em > 0 && std::fabs(html / em) >= 0.0005)
            d.add(name, html / em, 3, "em");
        else if (em <= 0 && std::fabs(html) >= 0.005)
            d.add(name, html, 2, "px");
    };
    offset("top:", shift);
    offset("margin-left:-", pull_back);
    return std::string("<") + tag + " style=\"" + d.text() + "\">";
}
