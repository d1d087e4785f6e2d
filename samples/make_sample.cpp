// Writes samples/sample.pdf, the small document the README converts:
// styled text in the three standard families, a drawn rule, a small
// picture and a link. Rebuild with
//   g++ -std=c++20 -I tests/support samples/make_sample.cpp -o /tmp/make_sample
//   /tmp/make_sample samples/sample.pdf
#include <string>

#include "mini_pdf.h"

int main(int argc, char** argv) {
    MiniPdf pdf;
    const int helv = pdf.add_standard_font("Helvetica");
    const int helv_bold = pdf.add_standard_font("Helvetica-Bold");
    const int times = pdf.add_standard_font("Times-Roman");
    const int times_italic = pdf.add_standard_font("Times-Italic");
    const int courier = pdf.add_standard_font("Courier");

    // A 16 x 16 picture: a red-to-blue gradient with a green diagonal.
    std::string rgb;
    // Pixels are written row by row, three bytes each (red, green, blue), giving 16 * 16 * 3 = 768
    // bytes; every value stays within 0..255. At x = 0 a pixel is (255, 0, 0), at x = 15 it is
    // (15, 0, 240), and pixels on either diagonal are (0, 160, 0).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool diagonal = x == y || x == 15 - y;
            rgb += static_cast<char>(diagonal ? 0 : 255 - x * 16);
            rgb += static_cast<char>(diagonal ? 160 : 0);
            rgb += static_cast<char>(diagonal ? 0 : x * 16);
        }
    const int image = pdf.add_rgb_image(16, 16, rgb);
    // The link rectangle spans x 72 to 243 and y 466 to 484, so it covers the blue link text drawn
    // at 72 470 and its underline, which runs from 72 to 243 at y 468.
    const int link = pdf.add_uri_link(72, 466, 243, 484, "https://www.debian.org/");

    // Builds an indirect reference to object n, generation 0, in the form the resource dictionary
    // needs.
    auto font = [](int n) { return std::to_string(n) + " 0 R"; };
    // The names F1 to F5 and Im1 must match the names that the content stream selects with Tf and
    // draws with Do.
    const std::string resources = "/Font << /F1 " + font(helv) + " /F2 " + font(helv_bold) +
                                  " /F3 " + font(times) + " /F4 " + font(times_italic) + " /F5 " +
                                  font(courier) + " >> /XObject << /Im1 " + std::to_string(image) +
                                  " 0 R >>";
    // The superscript 2 is raised with 4 Ts, and 0 Ts then resets the rise so later text sits on
    // its baseline again.
    const std::string content =
        "BT /F2 24 Tf 72 720 Td (A sample for halvane) Tj ET\n"
        "0.2 0.2 0.6 RG 2 w 72 708 m 540 708 l S\n"
        "BT /F3 13 Tf 72 680 Td (This page was written by the project itself. It shows plain) Tj "
        "0 -16 Td (text in Times, ) Tj /F4 13 Tf (words in italics) Tj /F3 13 Tf "
        "(, and a line in ) Tj /F5 12 Tf (Courier) Tj /F3 13 Tf (.) Tj ET\n"
        "BT 0.75 0 0 rg /F1 14 Tf 72 620 Td (Coloured Helvetica, in dark red.) Tj ET\n"
        "BT 0 0 0 rg /F1 10 Tf 72 590 Td (Small print: E = mc) Tj /F1 7 Tf 4 Ts (2) Tj 0 Ts ET\n"
        "q 96 0 0 96 72 490 cm /Im1 Do Q\n"
        "BT /F1 10 Tf 180 530 Td (A small picture, drawn at one inch.) Tj ET\n"
        "BT 0 0 0.8 rg /F1 12 Tf 72 470 Td (Visit the Debian project web site) Tj ET\n"
        "0 0 0.8 RG 0.6 w 72 468 m 243 468 l S\n"
        "0.85 g 72 380 468 60 re f\n"
        "BT 0 g /F3 12 Tf 84 414 Td (Text over a grey box stays text; the box goes into) Tj "
        "0 -15 Td (the picture behind the page.) Tj ET\n";
    // The link becomes an annotation only once it is added to the new page's annots list.
    pdf.add_page(content, resources).annots.push_back(link);
    // Without an argument, the file is written as sample.pdf in the current directory.
    pdf.write(argc > 1 ? argv[1] : "sample.pdf");
    return 0;
}
