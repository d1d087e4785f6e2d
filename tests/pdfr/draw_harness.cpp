/*
 * Saves both drawing switches on construction and restores them on destruction.
 */
#include "draw_harness.h"

#include "tk/draw_switches.h"

SwitchGuard::SwitchGuard() : g(draw_graphics), p(draw_pictures) {}
SwitchGuard::~SwitchGuard() {
    draw_graphics = g;
    draw_pictures = p;
}
