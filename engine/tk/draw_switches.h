// Process-wide conversion switches: "--no_graph" turns draw_graphics off,
// "--no_pict" turns draw_pictures off. Both start on. Defined once, in
// draw_switches.cpp; the driver and the command line (main) set them, the
// drawing and HTML devices (pdfr, html) read them, which is why these run
// options sit in the lowest layer. Plain flags: no units, nothing throws.
#pragma once

extern bool draw_graphics;
extern bool draw_pictures;
