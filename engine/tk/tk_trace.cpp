#include "tk_trace.h"

// Placeholder: silent until the log object lands.
void tk_trace(int, const char*, ...) {}
