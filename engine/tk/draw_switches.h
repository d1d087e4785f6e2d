// Process-wide conversion switches: "--no_graph" turns draw_graphics off,
// "--no_pict" turns draw_pictures off. Both start on. Defined once, in
// draw_switches.cpp; the command line only assigns them. Plain flags: no
// units, nothing throws.
#pragma once

extern bool draw_graphics;
extern bool draw_pictures;
