// The conversion switches draw_graphics / draw_pictures; they are defined
// with the conversion driver (conversion_switches.h).
#pragma once

#include "conversion_switches.h"
