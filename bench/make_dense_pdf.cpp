// Writes the test pages of bench/scaling.sh: one page packed with many small
// pieces, or a long document of ordinary text and rules.
//
//   make_dense_pdf KIND PIECES OUT.pdf
//
// KIND:
//   touching  lines of 20 word pairs, each pair two touching strings and a
//             space string (60 strings a line), as word processors emit them
//   spaced    the same with a visible gap between the two halves of a pair
//   turned    the touching lines turned 90 degrees (vertical text)
//   scatter   words of mixed sizes strewn over the page (many short rows)
//   fineturned  the turned columns, as far apart, in 0.7-point type: each
//             glyph advances less than a pixel, so the strings are collected
//             as text, one short row each
//   random    two-point words at random places, uniformly over the page
//   table     a spreadsheet printout: rows of 24 right-aligned numbers
//   stairs    short words each a little lower than the last, in long
//             diagonal runs, plus words piled on one spot: rows that grow
//             tall, boxes that overlap, ties everywhere
//   rules     thin stroked rules
//   images    small images drawn side by side
//   book      PIECES pages of running text with a few rules each
//
// PDF units are points. Courier is used so that every advance is known
// (0.6 em) without a width table. The page grows with the content, so the
// font size stays the same at every piece count.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/mini_pdf.h"

namespace {

const double kSize = 5;               // font size, points
const double kAdvance = 0.6 * kSize;  // Courier advance per character
const int kPairsPerLine = 20;

std::string fmt(const char* f, double a, double b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Four-letter pieces whose text varies, so that no two words repeat.
std::string piece(int n) {
    std::string s(4, 'a');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>('a' + n % 26);
        n /= 26;
    }
    return s;
}

// One line of pairs in `size`-point Courier starting at `along` on the line's
// axis; `place` writes the text matrix for a position on that axis.
template <class Place>
std::string textLine(int line, bool spaced, Place place, double size = kSize) {
    const double advance = 0.6 * size;
    std::string c;
    double at = 10;
    for (int p = 0; p < kPairsPerLine; ++p) {
        const int n = line * kPairsPerLine + p;
        const std::string a = piece(2 * n), b = piece(2 * n + 1);
        c += place(at) + "(" + a + ") Tj\n";
        at += a.size() * advance + (spaced ? 0.5 * size : 0);
        c += place(at) + "(" + b + ") Tj\n";
        at += b.size() * advance;
        c += place(at) + "( ) Tj\n";
        at += advance;
    }
    return c;
}

double lineLength(bool spaced) {
    return 10 + kPairsPerLine * (9 * kAdvance + (spaced ? 0.5 * kSize : 0)) + 10;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(
            stderr,
            "usage: %s "
            "touching|spaced|turned|fineturned|scatter|random|table|stairs|rules|images|book "
            "PIECES OUT.pdf\n",
            argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int pieces = std::atoi(argv[2]);
    if (pieces <= 0) return 2;
    MiniPdf pdf;
    const double pitch = kSize * 1.2;

    if (kind == "touching" || kind == "spaced" || kind == "turned") {
        const int font = pdf.add_standard_font("Courier");
        const int lines = (pieces + 3 * kPairsPerLine - 1) / (3 * kPairsPerLine);
        const bool spaced = kind == "spaced";
        const double length = lineLength(spaced);
        std::string c = "BT /F1 " + std::to_string(kSize) + " Tf\n";
        double w, h;
        if (kind == "turned") {
            w = lines * pitch + 20;
            h = length;
            for (int l = 0; l < lines; ++l) {
                const double x = 10 + pitch * (l + 1);
                c += textLine(l, false,
                              [&](double at) { return fmt("0 1 -1 0 %.2f %.2f Tm ", x, at); });
            }
        } else {
            w = length;
            h = lines * pitch + 20;
            for (int l = 0; l < lines; ++l) {
                const double y = h - 10 - pitch * (l + 1);
                c += textLine(l, spaced,
                              [&](double at) { return fmt("1 0 0 1 %.2f %.2f Tm ", at, y); });
            }
        }
        c += "ET\n";
        auto& p = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        p.width = w;
        p.height = h;
    } else if (kind == "scatter") {
        // Words of mixed sizes strewn over the page, some raised, lowered or
        // overlapping: many short rows, as on forms, maps and diagrams.
        const int font = pdf.add_standard_font("Helvetica");
        const double side = 40 * std::sqrt(double(pieces)) + 100;
        std::string c = "BT\n";
        unsigned seed = 1;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % unsigned(n));
        };
        for (int i = 0; i < pieces; ++i) {
            const double size = 3 + next(12);
            const double x = 10 + next(int(side) - 60), y = 10 + next(int(side) - 20);
            c += "/F1 " + std::to_string(int(size)) + " Tf " + fmt("1 0 0 1 %.2f %.2f Tm ", x, y) +
                 "(" + piece(i) + ") Tj\n";
            if (next(8) == 0)  // a small raised or lowered piece right after it
                c += "/F1 3 Tf " +
                     fmt("1 0 0 1 %.2f %.2f Tm ", x + 2.4 * size, y + (next(2) ? 3 : -2)) + "(" +
                     piece(i + 1) + ") Tj\n";
        }
        c += "ET\n";
        auto& p = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        p.width = side;
        p.height = side;
    } else if (kind == "fineturned") {
        // The "turned" page's columns, as far apart, in 0.7-point type.
        const double size = 0.7;
        const int font = pdf.add_standard_font("Courier");
        const int columns = (pieces + 3 * kPairsPerLine - 1) / (3 * kPairsPerLine);
        std::string c = "BT /F1 0.7 Tf\n";
        for (int l = 0; l < columns; ++l) {
            const double x = 10 + pitch * (l + 1);
            c += textLine(
                l, false, [&](double at) { return fmt("0 1 -1 0 %.2f %.2f Tm ", x, at); }, size);
        }
        c += "ET\n";
        auto& p = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        p.width = columns * pitch + 20;
        p.height = 20 + kPairsPerLine * 9 * 0.6 * size;
    } else if (kind == "random") {
        // Two-point Courier words uniformly at random, about one word per
        // 60 square points, so the density stays the same at every count.
        const int font = pdf.add_standard_font("Courier");
        const double side = std::sqrt(60.0 * pieces) + 40;
        unsigned seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return double((seed >> 8) & 0xffff) / 65536.0;
        };
        std::string c = "BT /F1 2 Tf\n";
        for (int i = 0; i < pieces; ++i) {
            const double x = 10 + next() * (side - 30), y = 10 + next() * (side - 20);
            c += fmt("1 0 0 1 %.2f %.2f Tm ", x, y) + "(" + piece(i) + ") Tj\n";
        }
        c += "ET\n";
        auto& p = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        p.width = side;
        p.height = side;
    } else if (kind == "table") {
        // Rows of 24 right-aligned numbers in 6-point Helvetica, 8 points
        // apart, each number its own string, as spreadsheets print them.
        const int font = pdf.add_standard_font("Helvetica");
        const int perRow = 24, rows = (pieces + perRow - 1) / perRow;
        const double cell = 34, w = perRow * cell + 40, h = rows * 8 + 40;
        std::string c = "BT /F1 6 Tf\n";
        for (int i = 0; i < pieces; ++i) {
            const int r = i / perRow, k = i % perRow;
            const std::string num =
                std::to_string((i * 7919) % 100000) + "." + std::to_string(10 + (i * 31) % 90);
            // Helvetica digits are 0.556 em wide, the point 0.278.
            const double width = 6 * (0.556 * (num.size() - 1) + 0.278);
            c += fmt("1 0 0 1 %.2f %.2f Tm ", 20 + (k + 1) * cell - width, h - 20 - r * 8) + "(" +
                 num + ") Tj\n";
        }
        c += "ET\n";
        auto& p = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        p.width = w;
        p.height = h;
    } else if (kind == "stairs") {
        // Runs of 40 four-point words, each a fifth of its size lower and a
        // little further right than the one before, so every word overlaps
        // the last one's row and rows grow down the page; every tenth word
        // also goes onto one pile in the page's middle.
        const int font = pdf.add_standard_font("Courier");
        const int runs = (pieces + 39) / 40;
        const int across = std::max(1, int(std::sqrt(double(runs))));
        const double w = across * 120 + 40, h = ((runs + across - 1) / across) * 50 + 80;
        std::string c = "BT /F1 4 Tf\n";
        for (int i = 0; i < pieces; ++i) {
            const int run = i / 40, k = i % 40;
            double x = 20 + (run % across) * 120 + k * 2.5,
                   y = h - 40 - (run / across) * 50 - k * 0.8;
            if (i % 10 == 9) {
                x = w / 2;
                y = h / 2;
            }
            c += fmt("1 0 0 1 %.2f %.2f Tm ", x, y) + "(" + piece(i) + ") Tj\n";
        }
        c += "ET\n";
        auto& p = pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        p.width = w;
        p.height = h;
    } else if (kind == "rules") {
        // Rows of short hairlines, 40 to a row, 3 points apart.
        const int perRow = 40, rows = (pieces + perRow - 1) / perRow;
        const double w = perRow * 14 + 20, h = rows * 3 + 20;
        std::string c = "0.3 w\n";
        for (int i = 0; i < pieces; ++i) {
            const double x = 10 + (i % perRow) * 14, y = h - 10 - (i / perRow) * 3;
            c += fmt("%.2f %.2f m ", x, y) + fmt("%.2f %.2f l S\n", x + 12, y);
        }
        auto& p = pdf.add_page(c, "");
        p.width = w;
        p.height = h;
    } else if (kind == "images") {
        // One 4 x 4 picture drawn many times at 6 x 6 points.
        std::string rgb;
        for (int i = 0; i < 16; ++i)
            rgb += std::string{char(i * 16), char(255 - i * 16), char(128)};
        const int img = pdf.add_rgb_image(4, 4, rgb);
        const int perRow = 40, rows = (pieces + perRow - 1) / perRow;
        const double w = perRow * 8 + 20, h = rows * 8 + 20;
        std::string c;
        for (int i = 0; i < pieces; ++i) {
            const double x = 10 + (i % perRow) * 8, y = h - 18 - (i / perRow) * 8;
            c += "q 6 0 0 6 " + fmt("%.2f %.2f cm /Im1 Do Q\n", x, y);
        }
        auto& p = pdf.add_page(c, "/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
        p.width = w;
        p.height = h;
    } else if (kind == "book") {
        // Letter pages of 10-point Times text, a heading rule and a few table rules.
        const int font = pdf.add_standard_font("Times-Roman");
        static const char* const words[] = {
            "the", "quick", "brown", "fox",     "jumps",   "over",  "a",      "lazy",
            "dog", "while", "seven", "wizards", "quietly", "judge", "boxing", "matches"};
        for (int pg = 0; pg < pieces; ++pg) {
            std::string c = "0.5 w 72 740 m 540 740 l S\n";
            for (int r = 0; r < 5; ++r)
                c += fmt("72 %.2f m 540 %.2f l S\n", 60 + r * 14.0, 60 + r * 14.0);
            c += "BT /F1 10 Tf 12 TL 72 720 Td\n";
            for (int l = 0; l < 48; ++l) {
                std::string line;
                for (int k = 0; k < 12; ++k)
                    line += std::string(words[(pg * 7 + l * 3 + k) % 16]) + " ";
                c += "(" + line + ") Tj T*\n";
            }
            c += "ET\n";
            pdf.add_page(c, "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        }
    } else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    pdf.write(argv[3]);
    return 0;
}
