/*
 * Holds the one definition of each switch; both start on.
 */
#include "tk/draw_switches.h"

bool draw_graphics = true;
bool draw_pictures = true;
