#include "text_scale.h"

double text_scale_factor = 1.0;
