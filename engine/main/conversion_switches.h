// Process-wide switches of a conversion, on unless the command line says
// "--no_graph" / "--no_pict". The drawing device and the picture code read
// them. They are (re)set to on when the pdf2html_convertor is built.
#pragma once

extern bool draw_graphics;
extern bool draw_pictures;
