// Text model of one page: glyphs reported by Poppler are gathered into words
// (TextPage_collect.cpp), the words are ordered into rows, regions and chains
// (TextPage_rows.cpp) and the rows are written as styled HTML (row_model.h
// models a row, row_writer.cpp writes it).
//
// Units: every coordinate and size kept here is in device space, i.e. pixels
// of the page rendered at 100 dpi, origin top-left, y downwards; the only
// exceptions are TextWord::originX/originY (user space, for link matching)
// and TextFontInfo::avgWidth (text space, 1 = one em).
//
// Nothing here throws on bad input: odd glyphs are dropped, empty words are
// deleted. The only throws are toolkit assertions from the font classification
// when no pdf_width_getter exists.
//
// Ownership: the TextPage owns every font record, word, row, region and chain
// it makes, linked by plain pointers; TextPage::clear deletes them all.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <CharTypes.h>  // Unicode, CharCode

#include "fonts/font_handle.h"
#include "fonts/pdf_width_getter.h"  // font_classification
#include "html/row_order.h"
#include "html/text_model_names.h"
#include "html/word_order_index.h"

// One character of collected text: a full Unicode code point (never cut to
// 16 bits; a PDF character code stands in where a glyph has no mapping).
using TextChar = char32_t;

class GfxState;
class GfxFont;
class XRef;
class web_font_registry;
struct web_face_ref;
class GooString;
class LinkAction;

//------------------------------------------------------------------------
// One distinct font use of the page.
class halvane_text::TextFontInfo {
public:
    // `state` may be null (tests): no PDF font, horizontal scaling 1.
    explicit TextFontInfo(GfxState* state);

    // Same font object and (corrected) horizontal scaling within 0.01.
    bool matches(GfxState* state) const;

    std::shared_ptr<GfxFont> pdfFont;  // may be empty
    double hScale = 1;                 // horizontal scaling corrected for a non-square text matrix
    double avgWidth = 0;               // mean positive glyph width, text space; 0 = not computed
    static constexpr double defaultMinGap = 0.15, defaultMaxGap = 1.5;
    double minGap = defaultMinGap;  // word-separating gap, fraction of the font size
    double maxGap = defaultMaxGap;  // largest gap still joining a row, fraction of the font size
    // The words' family, style and space ratio, worked out once for the font
    // and once per size rather than for every word.
    font_classification classified;
};

// The gaps of font record f, or the defaults for a word without one.
inline double fontMinGap(const TextFontInfo* f) {
    return f ? f->minGap : TextFontInfo::defaultMinGap;
}
inline double fontMaxGap(const TextFontInfo* f) {
    return f ? f->maxGap : TextFontInfo::defaultMaxGap;
}

struct TextColor {
    double r = 0, g = 0, b = 0;  // 0..1
};

//------------------------------------------------------------------------
// A run of glyphs that belong together.
class halvane_text::TextWord {
public:
    // (x0, y0) is the user-space start point. With a null `state` (tests) the
    // colour is black and (x0, y0) is taken as device space for the baseline.
    // Runs the font classification (face, spaceRatio), which
    // needs the pdf_width_getter instance.
    TextWord(GfxState* state, double x0, double y0, int firstChar, TextFontInfo* font,
             double fontSize);
    ~TextWord() = default;
    TextWord(const TextWord&) = delete;
    TextWord& operator=(const TextWord&) = delete;

    // One character at device point (x, y) with device advance (dx, dy).
    // Reports the character to the underline detector when one exists.
    // `state` may be null (the text matrix is then taken as unrotated).
    void addChar(GfxState* state, double x, double y, double dx, double dy, TextChar ch);

    // Appends `other`'s characters and widens the box; the caller deletes `other`.
    void merge(TextWord* other);

    // fontSize × the text scale factor `scale` (text_scale.h), or 0 for a
    // non-positive fontSize.
    double effectiveSize(double scale) const;

    bool isHorizontal() const { return orientation == 0; }

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // bounding box
    double baseline = 0;                            // device y of the start point
    double originX = 0, originY = 0;                // user-space start point
    const LinkAction* linkAction = nullptr;         // set by link matching; not owned
    const std::string* linkHref = nullptr;  // a place in this document it links to; not owned
    std::vector<TextChar> chars;                    // `capacity` slots, `length` used
    std::vector<double> edges;                      // coordinate reached after each character
    int length = 0;
    int capacity = 0;
    int firstChar = 0;  // page character counter when the word began
    int charCount = 0;  // content-stream characters consumed, ending space included
    TextFontInfo* font = nullptr;
    double fontSize = 0;    // device pixels
    double spaceRatio = 0;  // space width / fontSize in the word's system font
    bool gapAfter = false;  // a word follows on the same row after a visible gap
    TextWord* nextWord = nullptr;
    bool superscript = false, subscript = false;
    font_handle face;  // the browser's font: family, bold, italic and measuring
    // The web font face `face` names (web_font_registry.h), -1 for none:
    // the word shows in its screen font.
    int webFont = -1, webFace = -1;
    int orientation = 0;  // 0 horizontal; 2 vertical; 3 vertical, text matrix b < 0
    // A vertical word's first glyph origin, device x: the line a vertical
    // writing mode font centres its glyphs on.
    double columnX = 0;
    double heightFactor = 1.0;
    TextColor color;
    // Shown transparent, kept as text at its printed place: drawn in text
    // render mode 3 or 7 (the text layer an OCR program lays over a scan,
    // text that only clips), or glyphs the page picture has (a Type 3
    // font's, vertical text). A word holds glyphs of one visibility only.
    bool invisible = false;
    // Characters [from, to) whose glyphs the page printed in another order
    // or form than the text reads (a shaped script: conjuncts, vowel signs
    // before their consonant, marks placed by the font; an /ActualText
    // span): the glyphs drawn for them, each with its code, device x of its
    // origin and PDF width (1/1000 em), in one font at `pxPerMille` device
    // pixels per 1/1000 em. Once line building has joined the pieces of a
    // word, TextPage::showPrintedRuns gives each run `points`: code points
    // of web face (webFont, webFace) that draw the glyphs one after the
    // other at their printed advances. The characters stay the word's text,
    // shown transparent over the glyphs, so the text is there once, in
    // logical order, and the glyphs look as printed.
    struct PrintedGlyph {
        CharCode code = 0;
        double x = 0;
        double advance = 0;
    };
    struct PrintedRun {
        int from = 0, to = 0;
        std::shared_ptr<GfxFont> font;
        double pxPerMille = 0;
        std::vector<PrintedGlyph> glyphs;
        std::u32string points;  // empty: not shown so
        int webFont = -1, webFace = -1;
        double width = 0;  // the points' advances together, 1/1000 em
    };
    std::vector<PrintedRun> printedRuns;
};

// Whether the browser must not paint the text of glyphs drawn in `state`:
// they leave no ink (render mode 3, or 7: clip only), or the page picture
// draws them (a Type 3 font's glyphs, from their own content).
bool invisibleRender(const GfxState* state);

//------------------------------------------------------------------------
// One line of text, written as one positioned div.
class TextRow {
public:
    // A row made of the single word `w` (box, baseline, font, size, orientation).
    explicit TextRow(TextWord* w);
    ~TextRow();  // deletes the row's words
    TextRow(const TextRow&) = delete;
    TextRow& operator=(const TextRow&) = delete;

    // Moves q's words and text to the end of this row, after a space when
    // spaceBetween says so; q is left without words (the caller deletes it).
    void append(TextRow* q);

    // Sets every word's gapAfter by spaceBetween with its successor and fills
    // chars/edges/length from the words: one space after every word with
    // gapAfter, its edge the successor's xMin.
    void buildText();

    // fontSize × the text scale factor `scale` (text_scale.h).
    double effectiveSize(double scale) const;
    bool isHorizontal() const { return orientation == 0; }
    int wordCount() const;
    // wordCount() == 1, without walking a long row.
    bool singleWord() const { return words && !words->nextWord; }

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double baseline = 0;
    double freeLeft = 0, freeRight = 0;
    TextFontInfo* font = nullptr;
    double fontSize = 0;
    TextWord* words = nullptr;
    TextWord* lastWord = nullptr;
    std::vector<TextChar> chars;
    std::vector<double> edges;
    int length = 0;
    TextRow* nextRow = nullptr;     // working list / region's rows
    TextRow* chainNext = nullptr;   // reading order inside a chain
    TextRow* outputNext = nullptr;  // the page's final `rows` list
    int orientation = 0;
    int place = -1;  // line building's own: the row's index in one phase's array
};

//------------------------------------------------------------------------
// A stack of rows forming one piece of a text column.
class TextRegion {
public:
    explicit TextRegion(TextRow* r0);
    ~TextRegion();  // deletes its rows (through nextRow)
    TextRegion(const TextRegion&) = delete;
    TextRegion& operator=(const TextRegion&) = delete;

    bool isHorizontal() const { return orientation == 0; }

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double freeLeft = 0, freeRight = 0;
    double spaceAbove = 0, spaceBelow = 0;
    double maxFontSize = 0;
    TextRow* rows = nullptr;
    TextRegion* nextRegion = nullptr;
    int orientation = 0;
};

//------------------------------------------------------------------------
// Regions read one after another.
class TextChain {
public:
    explicit TextChain(TextRegion* g);
    ~TextChain();  // deletes its regions
    TextChain(const TextChain&) = delete;
    TextChain& operator=(const TextChain&) = delete;

    bool isHorizontal() const { return orientation == 0; }

    double yMin = 0, yMax = 0, spaceAbove = 0, spaceBelow = 0;
    TextRegion* regions = nullptr;
    TextRow* rows = nullptr;  // first row; the rest follow through chainNext
    TextChain* nextChain = nullptr;
    int orientation = 0;
};

// Whether the row text has a space between words a and b (b follows a on a
// row): only when the page shows a gap there, i.e. b starts more than
// wordSpaceFraction of a space width (the narrower of the two words' system
// font spaces) after a's end. Touching words, kerned punctuation and a style change
// inside a word get none. The HTML writer writes exactly these spaces, and the
// row width estimate counts them.
// `aEnd`: where a ends for that test, when a is a piece of marks placed back
// over the letters before it (aEnd is then the furthest those reach).
constexpr double wordSpaceFraction = 0.4;
bool spaceBetween(const TextWord* a, const TextWord* b);
bool spaceBetween(const TextWord* a, const TextWord* b, double aEnd);

// Line-building tests, exposed for unit tests.
// Fit of word w on row r: negative when it does not fit, else the baseline
// distance; *gap receives w.xMin − r.lastWord.xMax.
double rowFit(const TextRow* r, const TextWord* w, double* gap);
bool regionFit(const TextRegion* g, const TextRow* q);
bool regionBefore(const TextRegion* a, const TextRegion* b);
bool chainFit(const TextChain* k, const TextRegion* n);

// The word after w on row r, or null at the row's end.
inline TextWord* next_in_row(const TextRow* r, const TextWord* w) {
    return w == r->lastWord ? nullptr : w->nextWord;
}

//------------------------------------------------------------------------
// Per-device collector of one page's text.
class halvane_text::TextPage {
public:
    TextPage();
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    // --- collection (TextPage_collect.cpp); `state` may be null only in
    // startPage (size 0 × 0).
    void startPage(GfxState* state);
    void clear();
    void updateFont(GfxState* state);
    // (x, y) user space.
    void beginWord(GfxState* state, double x, double y);
    // Poppler's text callbacks routed the one way the HTML page device and
    // the tests both use. beginString starts a word where the string's first
    // glyph stands, text rise included, so a string raised or lowered with
    // Ts keeps its own baseline and can be told apart as a superscript or
    // subscript. isVerticalGlyph says whether a glyph's user advance
    // (dx, dy) runs vertically on the device (at most 1 pixel across, at
    // least 1 down): such glyphs are painted into the page picture, and
    // collected only as text the picture shows (`painted`).
    void beginString(GfxState* state);
    static bool isVerticalGlyph(const GfxState* state, double dx, double dy);
    // User point (x, y), user advance (dx, dy); u may be null when uLen is 0.
    // `painted`: the page picture draws the glyph, so its word is kept as
    // text but never shown (TextWord::invisible), and it takes no web font.
    void addChar(GfxState* state, double x, double y, double dx, double dy, CharCode c,
                 const Unicode* u, int uLen, bool painted = false);
    void endWord();
    // Ends the page's collection: a word held back for an accent's letter
    // joins the list. Line building calls it first.
    void endText();
    // Marked content with /ActualText: the glyphs shown until the matching
    // end stand for `text` (a PDF text string). The first of them carries the
    // whole text; the others only widen the word they fall in. Nested spans
    // are counted and ignored.
    void beginActualText(const GooString* text);
    void endActualText();
    // Takes ownership; an empty word is deleted.
    void addWord(TextWord* word);

private:
    // What an accented letter's web font glyph needs of one glyph drawn:
    // its code, font and size (text space), its origin (user space) and its
    // PDF width (1/1000 em; 0 without web fonts).
    struct GlyphSource {
        CharCode code = 0;
        const TextFontInfo* font = nullptr;
        double fontSize = 0;
        double ux = 0, uy = 0;
        double advance = 0;
    };
    // Shows the glyph of `code` from its web font face, when it has one:
    // the current word takes the face, or ends where the face changes.
    // (x, y) user space, (dx, dy) the user advance without spacing; `text`
    // the glyph's page text (page_text_of_code), replaced by the code point
    // its web font shows it under where it has no usable text of its own
    // (web_font_registry::use); `space` whether it is a space.
    // Returns the glyph's PDF width (1/1000 em), 0 when it has no web font.
    double useWebFace(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                      std::u32string& text, bool space);
    // The current word takes web face `ref` (a face), or ends at (x, y)
    // where it was in another; a word in another font keeps its own.
    void takeWebFace(GfxState* state, double x, double y, const web_face_ref& ref);
    // Joins glyph `ch` (drawn as `glyph`), standing from device x `x` with
    // advance `w`, to the last glyph collected when one is a spacing accent
    // whose box is centred over the other, a letter (accent_marks.h), and
    // both belong to one word as printed: the open word, or the word just
    // closed when the glyph starts the open one (each string of a TJ array
    // is a word of its own here). Returns the text the glyph adds to the
    // open word: `ch`, the joined letter where the open word takes it, or
    // nothing where the letter went into the earlier word.
    std::u32string joinAccent(GfxState* state, double x, double y, double w, TextChar ch,
                              const GlyphSource& glyph);
    // Puts a word held back by endWord into the page list.
    void settleHeldWord();
    // The last glyph of one character added to a horizontal word, and where
    // it stands (device x from, to); `word` null when there is none.
    struct LastGlyph {
        TextWord* word = nullptr;
        int length = 0;  // the word's length right after it
        double x0 = 0, x1 = 0;
        GlyphSource glyph;
    } lastGlyph;
    // Gives the accented letter `letter` just joined into `word` the web
    // font glyph that draws letter and accent as printed, when both are
    // glyphs of the word's web font at one size. `accent` and `base` are the
    // two glyphs drawn.
    void useAccentedWebFace(const GlyphSource& base, const GlyphSource& accent, GfxState* state,
                            const TextWord* word, char32_t letter);
    // The last glyph cluster added to a horizontal word: where its glyph
    // starts (device x) and where its characters start in the word.
    // Right-to-left text a PDF draws glyph by glyph leftwards starts a word
    // at each cluster, so that every word holds its clusters left to right
    // (bidi_order.h reverses them), and a mark or a second glyph drawn at
    // the same origin (lam-alef) goes in front of its cluster's characters.
    // A mark or glyph of another face than its cluster's starts a word of
    // its own: it is put just left of the cluster, where the browser's
    // right-to-left layout sets what follows the cluster.
    struct GlyphStart {
        const TextWord* word = nullptr;
        double x = 0, y = 0;
        int index = 0;
        bool rtl = false;  // the cluster holds a right-to-left letter
    } lastStart;
    // How a glyph from device point (x1, y1) bringing `text` stands to the
    // last cluster in right-to-left text.
    enum class RtlPlace { none, leftward, sameCluster };
    RtlPlace rtlPlace(double x1, double y1, const std::u32string& text) const;
    // A closed word that ends in a spacing accent, held out of the page list
    // until the next glyph says whether it is the accent's letter (the word
    // may then change its box).
    TextWord* heldWord = nullptr;

public:
    // --- line building (TextPage_rows.cpp): consumes `words`, fills `rows`
    // (through outputNext) and `chains`. `scale`: the text scale factor the
    // last row written left (text_scale.h), 1.0 before any; sizes compare
    // at it.
    void assembleRows(double scale = 1.0);
    // Deletes the chains (and with them every region and row) and empties
    // `rows`; the words are left alone.
    void clearRows();

    // --- HTML output (row_writer.cpp). `page_top`: where the page starts
    // in the HTML file, in device pixels (0 unless pages share one file).
    // Starts the text scale factor at 1.0 and returns what the last row
    // leaves, for the next page (text_scale.h). With `text`, also appends
    // the characters the rows show (UTF-8) in the order they are written,
    // each row followed by a blank: what the document search reads.
    // With `pending_order`, the reading order is not known yet: the rows are
    // modelled first, then it is asked for once (it may wait for an
    // analysis running meanwhile) and used in place of readingWords.
    double dump(FILE* page, int page_top, std::string* text = nullptr,
                const std::function<const reading_word_finder&()>& pending_order = {});
    // One character escaped: "<" ">" "&" as entities, every code point from
    // 128 up as one decimal character reference (also above U+FFFF); code
    // points no HTML text can hold (surrogates, beyond U+10FFFF) as U+FFFD.
    static void dumpChar(FILE* f, TextChar ch);

    double pageWidth = 0, pageHeight = 0;
    TextWord* currentWord = nullptr;
    int charCounter = 0;
    TextFontInfo* currentFont = nullptr;
    double currentFontSize = 0;
    int nesting = 0;
    TextWord* words = nullptr;         // finished words by xMin then yMin, through nextWord
    TextWord* lastInserted = nullptr;  // insertion hint
    // Where addWord puts a word, found by position instead of walking
    // `words`: (xMin, yMin) of every listed word, ties in arrival order.
    // Valid while `words` changes only through addWord; emptied by clear and
    // line building. Coordinates that do not compare (NaN) switch it off for
    // the rest of the page and addWord walks the list from lastInserted.
    word_order_index<TextWord> wordIndex;
    bool wordIndexOff = false;
    TextRow* rows = nullptr;      // layout order, through outputNext
    // The page's words in reading order (row_order.h), which dump writes
    // the row parts in; empty: the layout order of `rows`. Set by the page
    // device after line building; emptied by clearRows.
    std::vector<reading_word> readingWords;
    TextChain* chains = nullptr;  // through nextChain
    std::vector<std::unique_ptr<TextFontInfo>> fonts;

    // The run's web fonts, when the document's own fonts are shown (null:
    // every word shows in its screen font), and the document's objects
    // their programs are read from. Set by the page device.
    web_font_registry* webFonts = nullptr;
    XRef* xref = nullptr;
    // Words in a further face of a font get a copy of its record, so that
    // line building never joins them to the words of another face.
    std::map<std::pair<const TextFontInfo*, int>, std::unique_ptr<TextFontInfo>> faceFonts;

    // The open /ActualText span, if any (depth 0: none).
    struct ActualText {
        int depth = 0;
        bool placed = false;        // a glyph has carried the text already
        std::vector<Unicode> text;  // code points
        TextWord* word = nullptr;   // the word its first glyph went into
    } actualText;
    // The printed run being collected (TextWord::PrintedRun): glyphs of a
    // shaped script or of an /ActualText span bringing consecutive
    // characters of `word` (null: none open), in one font at one size on
    // one baseline.
    struct OpenRun {
        TextWord* word = nullptr;
        const TextFontInfo* font = nullptr;
        double fontSize = 0;
        double baseline = 0;  // device y
        bool printable = true;  // false: the run is given up
        TextWord::PrintedRun run;
    } openRun;
    // Adds a glyph drawn at user-space origin (x, y) with advance (dx, dy)
    // (without spacing) that brought characters [from, to) of `word` (none:
    // a later glyph of an /ActualText span, from == to) to the open run, or
    // starts a run with it.
    void notePrintedGlyph(GfxState* state, double x, double y, double dx, double dy,
                          CharCode code, TextWord* word, int from, int to);
    // Gives the open run to its word, when its glyphs can be shown as
    // printed, and closes it.
    void endPrintedRun();
    // Joins the printed runs of each word that follow each other (the
    // pieces of a word line building joined) and gives every run the web
    // face code points that show its glyphs; a run they cannot show keeps
    // none (its characters show as text).
    void showPrintedRuns(TextWord* list);
    // Gives `run` the code points of the web face that show its glyphs,
    // each at its advance to the next glyph's origin; false (the run then
    // shows as text) where a glyph stands left of the one before or the
    // glyphs cannot go into one face.
    bool facePrintedRun(TextWord::PrintedRun& run, const font_handle& standIn);
    // Whether glyph text `added`, just put into the open word, shows as a
    // printed run: the document's own fonts, a horizontal shown word, in an
    // /ActualText span or in a shaped script, not right to left (`rtl`:
    // `added` holds a right-to-left letter).
    bool showsPrinted(const std::u32string& added, bool rtl, bool invisible) const;
    // The PDF width of the current font's glyph `code` with user advance
    // (dx, dy), 1/1000 em: a simple font's from its width table, a
    // composite font's from its advance taken back into text space.
    double pdfAdvance(GfxState* state, CharCode code, double dx, double dy) const;
};
